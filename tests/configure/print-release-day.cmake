# Prints, on standard output, the release's day that configuring SOURCE would give, by the
# project's own rules (cmake/release-time.cmake), without configuring: cmake -DSOURCE=DIR -P ...
set(PROJECT_SOURCE_DIR ${SOURCE})
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/release-time.cmake)
somma_format_release_time(day "%Y-%m-%d")
execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${day})
