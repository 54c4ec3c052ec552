# The page (src/web/) as one HTML file with the program inside, somma-frazioni.html, which works
# from a disk as from any server; and, for hosting, a folder any static web server serves
# (SOMMA_WEB_PAGE): the same page as index.html with its web app manifest, icons and service
# worker, the one file too, and a short Italian text for teachers (cmake/lay-web-page.py).
# It is made from this source alone: no package is downloaded.
find_program(RSVG_CONVERT rsvg-convert)
find_program(SOMMA_NODE node)  # which emscripten runs on too
find_path(SOMMA_TERSER_FOLDER terser/package.json PATHS /usr/share/nodejs NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
# A tool that is missing is named with the Debian package that brings it.
foreach(tool RSVG_CONVERT:rsvg-convert:librsvg2-bin SOMMA_NODE:node:nodejs
             SOMMA_TERSER_FOLDER:terser/package.json:node-terser)
    string(REPLACE ":" ";" tool ${tool})
    list(GET tool 0 variable)
    list(GET tool 1 name)
    list(GET tool 2 package)
    if(NOT ${variable})
        message(FATAL_ERROR "${name} not found, which the page is built with: apt-get install ${package}")
    endif()
endforeach()

set(SOMMA_WEB_PAGE ${CMAKE_BINARY_DIR}/page)
# The page as one file, released on its own beside the folder's zip.
set(SOMMA_WEB_FILE ${CMAKE_BINARY_DIR}/somma-frazioni-${PROJECT_VERSION}.html)
set(web_source ${PROJECT_SOURCE_DIR}/src/web)
set(icon_source ${PROJECT_SOURCE_DIR}/data/org.example.somma_frazioni.svg)
# The page's parts, as src/web/page-parts.json declares them: every file the layout reads.
set(page_parts ${web_source}/page-parts.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page_parts})
file(READ ${page_parts} parts)
set(page_sources ${page_parts})
foreach(part template style manifest readme)
    string(JSON file GET "${parts}" ${part})
    list(APPEND page_sources ${web_source}/${file})
endforeach()
string(JSON worker GET "${parts}" worker source)
list(APPEND page_sources ${web_source}/${worker})
string(JSON script_count LENGTH "${parts}" scripts)
math(EXPR last_script "${script_count} - 1")
foreach(index RANGE ${last_script})
    string(JSON file ERROR_VARIABLE no_source GET "${parts}" scripts ${index} source)
    if(NOT no_source)
        list(APPEND page_sources ${web_source}/${file})
    endif()
endforeach()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(page_stamp ${CMAKE_CURRENT_BINARY_DIR}/page.laid)
add_custom_command(
    OUTPUT ${page_stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${SOMMA_WEB_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SOMMA_WEB_PAGE}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/lay-web-page.py --parts ${page_parts}
            --program $<TARGET_FILE:somma-frazioni> --icon ${icon_source} --page ${SOMMA_WEB_PAGE}
            --version ${PROJECT_VERSION} --release-time ${SOMMA_RELEASE_TIME} --node ${SOMMA_NODE}
            --terser-folder ${SOMMA_TERSER_FOLDER} --rsvg-convert ${RSVG_CONVERT}
    COMMAND ${CMAKE_COMMAND} -E copy ${SOMMA_WEB_PAGE}/somma-frazioni.html ${SOMMA_WEB_FILE}
    COMMAND touch --date=@${SOMMA_RELEASE_TIME} ${SOMMA_WEB_FILE}
    COMMAND ${CMAKE_COMMAND} -E touch ${page_stamp}
    DEPENDS somma-frazioni ${page_sources} ${icon_source} ${PROJECT_SOURCE_DIR}/cmake/lay-web-page.py
    COMMENT "Laying out the page in ${SOMMA_WEB_PAGE}"
    VERBATIM)

# The page's folder as released: a zip whose bytes are the same whoever builds it.
set(SOMMA_WEB_ZIP ${CMAKE_BINARY_DIR}/somma-frazioni-${PROJECT_VERSION}-web.zip)
add_custom_command(
    OUTPUT ${SOMMA_WEB_ZIP}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/zip-folder.py ${SOMMA_WEB_PAGE} ${SOMMA_WEB_ZIP}
            ${SOMMA_RELEASE_TIME}
    DEPENDS ${page_stamp} ${PROJECT_SOURCE_DIR}/cmake/zip-folder.py
    COMMENT "Zipping the page into ${SOMMA_WEB_ZIP}"
    VERBATIM)
add_custom_target(web_page ALL DEPENDS ${page_stamp} ${SOMMA_WEB_ZIP})
