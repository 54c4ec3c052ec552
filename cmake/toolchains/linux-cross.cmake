# Cross-compiling for another Linux machine with Debian's cross compilers, and running what is
# built there through qemu-user. The including toolchain file sets LINUX_CROSS_PROCESSOR
# (CMake's name of the machine) and LINUX_CROSS_TRIPLET (the GNU triplet of Debian's compilers).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${LINUX_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${LINUX_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LINUX_CROSS_TRIPLET}-g++)

# Tests run under the user-mode emulator; -L lets it find the machine's dynamic loader and
# shared libraries where Debian's cross toolchain keeps them.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${LINUX_CROSS_QEMU} -L /usr/${LINUX_CROSS_TRIPLET})

# Libraries and headers come from the target's sysroot only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${LINUX_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
