# Run by CPack after it has written its archives: a zip entry records the building user's uid
# and gid, so two users would make different bytes of the same files. strip-nondeterminism
# drops them and dates every entry at the release's time.
find_program(STRIP_NONDETERMINISM strip-nondeterminism)
if(NOT STRIP_NONDETERMINISM)
    message(FATAL_ERROR "strip-nondeterminism (Debian package strip-nondeterminism) is needed to "
                        "write archives that do not depend on the user who builds them")
endif()
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
    execute_process(COMMAND ${STRIP_NONDETERMINISM} --type zip --timestamp ${CPACK_SOMMA_RELEASE_TIME} ${archive}
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
