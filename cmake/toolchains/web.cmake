# WebAssembly for a page, with Debian's emscripten. Its tools run on the machine's Node.js,
# which finds Debian's JavaScript modules (acorn) only through NODE_PATH; and they use the
# system libraries emscripten ships already built, read-only (a frozen cache), rather than a
# cache in the builder's home, which a build must not write to. Every compile and link is given
# both, however the build is started.
set(emscripten_platform /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
if(NOT EXISTS ${emscripten_platform})
    message(FATAL_ERROR "Debian's emscripten is not installed (no ${emscripten_platform}): "
                        "apt-get install emscripten")
endif()
include(${emscripten_platform})
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs EM_FROZEN_CACHE=1)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs EM_FROZEN_CACHE=1)
