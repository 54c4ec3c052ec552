# 64-bit Windows console programs (PE32+).
set(MINGW_W64_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
