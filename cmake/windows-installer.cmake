# The Windows installer (an MSI, built with wixl from src/windows/somma-frazioni.wxs.in), written
# beside the zip in the build folder: per machine, into Program Files, with a Start-menu
# shortcut and an Apps & features entry. Same source, same bytes: wixl's own random package
# code and current time are replaced by ones derived from the version and the release's time.
# What wixl leaves out is then written into the tables: the program's file version, the
# database's code page, and an upgrade bound that takes in the same version.
find_program(WIXL wixl REQUIRED)          # Debian package wixl
find_program(MSIBUILD msibuild REQUIRED)  # Debian package msitools
find_program(FAKETIME faketime REQUIRED)  # Debian package faketime

# Never changes: it is how Windows knows that a new version replaces an installed one.
set(SOMMA_UPGRADE_CODE BDAE905D-DC30-43BD-BF32-BD8404BB1807)
string(REGEX REPLACE "^[0-9, -]+ " "" SOMMA_PUBLISHER "${SOMMA_COPYRIGHT}")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(installer_arch x64)
    set(installer_bits 64)
    set(installer_template "x64;1040")
    set(SOMMA_PROGRAM_FILES ProgramFiles64Folder)
    set(SOMMA_WIN64 yes)
else()
    set(installer_arch x86)
    set(installer_bits 32)
    set(installer_template "Intel;1040")
    set(SOMMA_PROGRAM_FILES ProgramFilesFolder)
    set(SOMMA_WIN64 no)
endif()
# A new product code for each version and machine; each component's code stays with its
# machine, since its files keep their places.
foreach(code PRODUCT_CODE:product-${PROJECT_VERSION} PACKAGE_CODE:package-${PROJECT_VERSION}
             PROGRAM_COMPONENT:program SHORTCUT_COMPONENT:shortcut)
    string(REPLACE ":" ";" code ${code})
    list(GET code 0 variable)
    list(GET code 1 name)
    string(UUID SOMMA_${variable} NAMESPACE ${SOMMA_UPGRADE_CODE} NAME "${name}-${installer_arch}" TYPE SHA1 UPPER)
endforeach()

set(SOMMA_STAGE ${CMAKE_CURRENT_BINARY_DIR}/installer)
set(installer_source ${SOMMA_STAGE}/somma-frazioni.wxs)
configure_file(src/windows/somma-frazioni.wxs.in ${installer_source} @ONLY)
set(SOMMA_INSTALLER ${CMAKE_CURRENT_BINARY_DIR}/somma-frazioni-${PROJECT_VERSION}-win${installer_bits}.msi)
somma_format_release_time(release_clock "%Y-%m-%d %H:%M:%S")
# The cabinet records its files' times, and the summary the time wixl runs at: the release's.
set(at_release_time ${CMAKE_COMMAND} -E env TZ=UTC ${FAKETIME} -f "@${release_clock}")
set(staged ${SOMMA_STAGE}/somma-frazioni.exe ${SOMMA_STAGE}/LEGGIMI.txt ${SOMMA_STAGE}/somma-frazioni.ico)
add_custom_command(
    OUTPUT ${SOMMA_INSTALLER}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:somma-frazioni> ${CMAKE_CURRENT_BINARY_DIR}/LEGGIMI.txt
            ${SOMMA_ICON} ${SOMMA_STAGE}
    COMMAND touch --date=@${SOMMA_RELEASE_TIME} ${staged}
    # wixl finds the files the installer names in its own folder, by relative names only.
    COMMAND ${at_release_time} ${WIXL} --arch ${installer_arch} --output ${SOMMA_INSTALLER} somma-frazioni.wxs
    COMMAND ${at_release_time} ${MSIBUILD} ${SOMMA_INSTALLER} -s "Somma di frazioni" ${SOMMA_PUBLISHER}
            "${installer_template}" "{${SOMMA_PACKAGE_CODE}}"
    COMMAND ${at_release_time} ${PROJECT_SOURCE_DIR}/cmake/finish-windows-installer.sh ${SOMMA_INSTALLER}
            ${PROJECT_VERSION}.0
    DEPENDS somma-frazioni ${installer_source} ${PROJECT_SOURCE_DIR}/cmake/finish-windows-installer.sh ${CMAKE_CURRENT_BINARY_DIR}/LEGGIMI.txt ${SOMMA_ICON}
    WORKING_DIRECTORY ${SOMMA_STAGE}
    COMMENT "Writing the Windows installer ${SOMMA_INSTALLER}"
    VERBATIM)
add_custom_target(windows_installer ALL DEPENDS ${SOMMA_INSTALLER})
