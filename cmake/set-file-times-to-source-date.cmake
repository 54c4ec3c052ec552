# Run by CPack before it archives its staging folder: gives every staged file and folder the
# time in SOURCE_DATE_EPOCH, when that is set, so that archive entries do not record when the
# build ran.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(
        COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -exec touch --no-dereference
                --date=@$ENV{SOURCE_DATE_EPOCH} {} +
        COMMAND_ERROR_IS_FATAL ANY)
endif()
