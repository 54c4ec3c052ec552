# 32-bit ARM Linux with hardware floating point (armhf: Raspberry Pi OS 32-bit, ARMv7).
set(LINUX_CROSS_PROCESSOR arm)
set(LINUX_CROSS_TRIPLET arm-linux-gnueabihf)
set(LINUX_CROSS_QEMU arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
