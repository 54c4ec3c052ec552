# Cross-compiling for Windows with Debian's MinGW-w64 compilers. The including toolchain file
# sets MINGW_W64_PROCESSOR to i686 (32-bit, PE32) or x86_64 (64-bit, PE32+).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${MINGW_W64_PROCESSOR})

# The compilers are named with their thread model: the plain names are system alternatives that
# may point at either, and the two give different bytes. The program starts no thread, so it
# takes the win32 model, which needs no winpthread runtime.
set(mingw_w64_triplet ${MINGW_W64_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_w64_triplet}-gcc-win32)
set(CMAKE_CXX_COMPILER ${mingw_w64_triplet}-g++-win32)
set(CMAKE_RC_COMPILER ${mingw_w64_triplet}-windres)

# Libraries and headers come from the target's sysroot only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_w64_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
