# WebAssembly for a page, with Debian's emscripten. Its tools run on the machine's Node.js,
# which finds Debian's JavaScript modules (acorn) only through NODE_PATH: every compile and
# link is given it, however the build is started.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
