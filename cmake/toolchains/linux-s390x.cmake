# IBM Z Linux (s390x), a big-endian 64-bit machine.
set(LINUX_CROSS_PROCESSOR s390x)
set(LINUX_CROSS_TRIPLET s390x-linux-gnu)
set(LINUX_CROSS_QEMU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
