# The page (src/web/): the program as WebAssembly, and as plain JavaScript for browsers where
# WebAssembly cannot run, with the page's own script, stylesheet and
# HTML, its icons, its web app manifest and its service worker, and a short Italian text for
# whoever puts it on a server, laid out in SOMMA_WEB_PAGE, a folder any static web server
# serves. It is made from this source alone: no package is downloaded.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)  # Debian package librsvg2-bin

set(SOMMA_WEB_PAGE ${CMAKE_BINARY_DIR}/page)
set(web_source ${PROJECT_SOURCE_DIR}/src/web)
set(icon_source ${PROJECT_SOURCE_DIR}/data/org.example.somma_frazioni.svg)
set(page_sources index.html.in page.css browser-check.js page.js manifest.webmanifest.in service-worker.js.in LEGGIMI.txt.in)
list(TRANSFORM page_sources PREPEND ${web_source}/)
set(page_stamp ${CMAKE_CURRENT_BINARY_DIR}/page.laid)
add_custom_command(
    OUTPUT ${page_stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${SOMMA_WEB_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SOMMA_WEB_PAGE}
    COMMAND ${RSVG_CONVERT} --width 192 --height 192 --output ${SOMMA_WEB_PAGE}/icon-192.png ${icon_source}
    COMMAND ${RSVG_CONVERT} --width 512 --height 512 --output ${SOMMA_WEB_PAGE}/icon-512.png ${icon_source}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${web_source} -DICON=${icon_source} -DPAGE=${SOMMA_WEB_PAGE}
            -DPROGRAM=$<TARGET_FILE:somma-frazioni>
            -DPROGRAM_JAVASCRIPT=$<TARGET_FILE:somma-frazioni-javascript> -DVERSION=${PROJECT_VERSION}
            -DRELEASE_TIME=${SOMMA_RELEASE_TIME} -P ${PROJECT_SOURCE_DIR}/cmake/lay-web-page.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${page_stamp}
    DEPENDS somma-frazioni somma-frazioni-javascript ${page_sources} ${icon_source} ${PROJECT_SOURCE_DIR}/cmake/lay-web-page.cmake
    COMMENT "Laying out the page in ${SOMMA_WEB_PAGE}"
    VERBATIM)

# The page's folder as released: a zip whose bytes are the same whoever builds it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(SOMMA_WEB_ZIP ${CMAKE_BINARY_DIR}/somma-frazioni-${PROJECT_VERSION}-web.zip)
add_custom_command(
    OUTPUT ${SOMMA_WEB_ZIP}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/zip-folder.py ${SOMMA_WEB_PAGE} ${SOMMA_WEB_ZIP}
            ${SOMMA_RELEASE_TIME}
    DEPENDS ${page_stamp} ${PROJECT_SOURCE_DIR}/cmake/zip-folder.py
    COMMENT "Zipping the page into ${SOMMA_WEB_ZIP}"
    VERBATIM)
add_custom_target(web_page ALL DEPENDS ${page_stamp} ${SOMMA_WEB_ZIP})
