# Run by CPack before it archives its staging folder: gives every staged file and folder the
# release's time, so that archive entries do not record when the build ran.
execute_process(
    COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -exec touch --no-dereference
            --date=@${CPACK_SOMMA_RELEASE_TIME} {} +
    COMMAND_ERROR_IS_FATAL ANY)
