# The page (web/): the program as WebAssembly, the terminal it runs in (xterm.js with xterm-pty's
# line discipline, from npm, pinned by web/package-lock.json), its icons, its web app manifest
# and its service worker, laid out in SOMMA_WEB_PAGE, a folder any static web server serves.
find_program(NPM npm REQUIRED)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)  # Debian package librsvg2-bin

# The npm packages, installed from the lock file into this build tree when it is new or the
# lock has changed. The browser the tests drive is Debian's chromium, never a downloaded one.
set(SOMMA_NPM_PACKAGES ${CMAKE_BINARY_DIR}/npm)
set(npm_installed ${SOMMA_NPM_PACKAGES}/node_modules/.package-lock.json)
# A build without tests needs only the page's own packages; a release may name a cache of them
# (SOMMA_NPM_CACHE), so that its builds need no network.
set(npm_options --no-audit --no-fund --loglevel=error --prefer-offline)
if(NOT SOMMA_BUILD_TESTS)
    list(APPEND npm_options --omit=dev)
endif()
if(DEFINED ENV{SOMMA_NPM_CACHE})
    list(APPEND npm_options --cache $ENV{SOMMA_NPM_CACHE})
endif()
add_custom_command(
    OUTPUT ${npm_installed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SOMMA_NPM_PACKAGES}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/package.json
            ${PROJECT_SOURCE_DIR}/web/package-lock.json ${SOMMA_NPM_PACKAGES}
    COMMAND ${CMAKE_COMMAND} -E env PUPPETEER_SKIP_DOWNLOAD=1
            ${NPM} ci ${npm_options} --prefix ${SOMMA_NPM_PACKAGES}
    DEPENDS ${PROJECT_SOURCE_DIR}/web/package.json ${PROJECT_SOURCE_DIR}/web/package-lock.json
    COMMENT "Installing the page's npm packages from web/package-lock.json"
    VERBATIM)

set(SOMMA_WEB_PAGE ${CMAKE_BINARY_DIR}/page)
set(icon_source ${PROJECT_SOURCE_DIR}/data/org.example.somma_frazioni.svg)
set(page_sources index.html page.css page.mjs manifest.webmanifest.in service-worker.js.in)
list(TRANSFORM page_sources PREPEND ${PROJECT_SOURCE_DIR}/web/)
set(page_stamp ${CMAKE_CURRENT_BINARY_DIR}/page.laid)
add_custom_command(
    OUTPUT ${page_stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${SOMMA_WEB_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SOMMA_WEB_PAGE}/vendor
    COMMAND ${RSVG_CONVERT} --width 192 --height 192 --output ${SOMMA_WEB_PAGE}/icon-192.png ${icon_source}
    COMMAND ${RSVG_CONVERT} --width 512 --height 512 --output ${SOMMA_WEB_PAGE}/icon-512.png ${icon_source}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DPAGE=${SOMMA_WEB_PAGE}
            -DPACKAGES=${SOMMA_NPM_PACKAGES}/node_modules -DPROGRAM=$<TARGET_FILE:somma-frazioni>
            -DVERSION=${PROJECT_VERSION} -DRELEASE_TIME=${SOMMA_RELEASE_TIME}
            -P ${PROJECT_SOURCE_DIR}/cmake/lay-web-page.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${page_stamp}
    DEPENDS somma-frazioni ${page_sources} ${icon_source} ${npm_installed}
            ${PROJECT_SOURCE_DIR}/cmake/lay-web-page.cmake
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
