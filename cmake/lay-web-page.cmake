# Lays out the page's files in PAGE (cmake -P, from cmake/web-page.cmake): the page, the program
# (PROGRAM: its .mjs, with its .wasm beside it), the terminal's modules from the npm PACKAGES,
# the manifest, and the service worker, whose cache is named after the contents of them all.
# Every file carries the release's time (RELEASE_TIME), so that the folder zips the same bytes.
foreach(file index.html page.css page.mjs)
    configure_file(${SOURCE}/web/${file} ${PAGE}/${file} COPYONLY)
endforeach()
configure_file(${SOURCE}/data/org.example.somma_frazioni.svg ${PAGE}/icon.svg COPYONLY)
get_filename_component(program_folder ${PROGRAM} DIRECTORY)
configure_file(${PROGRAM} ${PAGE}/somma-frazioni.mjs COPYONLY)
configure_file(${program_folder}/somma-frazioni.wasm ${PAGE}/somma-frazioni.wasm COPYONLY)
configure_file(${PACKAGES}/@xterm/xterm/css/xterm.css ${PAGE}/vendor/xterm.css COPYONLY)
# The modules without their source-map comments: the maps are not shipped.
foreach(module @xterm/xterm/lib/xterm.mjs @xterm/addon-fit/lib/addon-fit.mjs xterm-pty/index.mjs)
    file(READ ${PACKAGES}/${module} text)
    string(REGEX REPLACE "\n//# sourceMappingURL=[^\n]*" "" text "${text}")
    get_filename_component(name ${module} NAME)
    if(module MATCHES "^xterm-pty/")
        set(name xterm-pty.mjs)
    endif()
    file(WRITE ${PAGE}/vendor/${name} "${text}")
endforeach()
configure_file(${SOURCE}/web/manifest.webmanifest.in ${PAGE}/manifest.webmanifest COPYONLY)

# What the service worker keeps: every file of the page, and the page's address itself.
file(GLOB_RECURSE files RELATIVE ${PAGE} ${PAGE}/*)
list(SORT files)
set(contents "")
foreach(file ${files})
    file(SHA256 ${PAGE}/${file} hash)
    string(APPEND contents "${file} ${hash}\n")
endforeach()
string(SHA256 SOMMA_WEB_CACHE_ID "${contents}")
string(SUBSTRING ${SOMMA_WEB_CACHE_ID} 0 16 SOMMA_WEB_CACHE_ID)
set(SOMMA_WEB_CACHE_ID ${VERSION}-${SOMMA_WEB_CACHE_ID})
list(TRANSFORM files PREPEND "'./")
list(TRANSFORM files APPEND "'")
list(PREPEND files "'./'")
list(JOIN files ", " SOMMA_WEB_FILES)
configure_file(${SOURCE}/web/service-worker.js.in ${PAGE}/service-worker.js @ONLY)

file(GLOB_RECURSE everything ${PAGE}/*)
execute_process(COMMAND touch --date=@${RELEASE_TIME} ${everything} COMMAND_ERROR_IS_FATAL ANY)
