# Runs the command given after "--" with the home and the temporary folder that CTest gives every
# test (TEST_HOME_FILE: test-home.cmake, in the build tree), for a developer's target that starts
# what the tests start (browsers, servers), so that it too leaves nothing in the user's home or
# the machine's /tmp.
# Usage: cmake -DTEST_HOME_FILE=FILE -P with-test-home.cmake -- COMMAND [ARGUMENT...]
include(${TEST_HOME_FILE})
set(command)
set(after_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE ${last})
    if(after_separator)
        list(APPEND command "${CMAKE_ARGV${index}}")
    elseif(CMAKE_ARGV${index} STREQUAL "--")
        set(after_separator TRUE)
    endif()
endforeach()
execute_process(COMMAND ${command} COMMAND_ERROR_IS_FATAL ANY)
