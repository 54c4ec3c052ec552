# 64-bit ARM Linux (arm64: Raspberry Pi 3 and later with a 64-bit system, ARM servers).
set(LINUX_CROSS_PROCESSOR aarch64)
set(LINUX_CROSS_TRIPLET aarch64-linux-gnu)
set(LINUX_CROSS_QEMU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
