cmake_policy(VERSION 3.25)
# Lays out the page's files in PAGE (cmake -P, from cmake/web-page.cmake): the page from SOURCE,
# the program (PROGRAM: its script, with its .wasm beside it; PROGRAM_JAVASCRIPT: the program as
# plain JavaScript, for browsers where WebAssembly cannot run), the icon, the manifest, the text
# for teachers, and the service worker, which keeps every file with its digest in a cache named
# after them all. Every file carries the release's time (RELEASE_TIME), so that the folder zips
# the same bytes.
# The comments of the page's own code are for its developers: a pupil's device downloads the
# code without them (whole-line comments only, which no string of this code holds).
function(strip_comments file)
    file(READ ${file} text)
    if(file MATCHES "\\.html$")
        string(REGEX REPLACE "[ \t\n]*<!--([^-]|-[^-])*-->" "" text "${text}")
    else()
        string(REGEX REPLACE "(^|\n)[ \t]*//[^\n]*" "" text "${text}")
        string(REGEX REPLACE "^\n" "" text "${text}")
    endif()
    file(WRITE ${file} "${text}")
endfunction()

configure_file(${SOURCE}/page.css ${PAGE}/page.css COPYONLY)
foreach(file browser-check.js page.js)
    configure_file(${SOURCE}/${file} ${PAGE}/${file} COPYONLY)
    strip_comments(${PAGE}/${file})
endforeach()
configure_file(${ICON} ${PAGE}/icon.svg COPYONLY)
get_filename_component(program_folder ${PROGRAM} DIRECTORY)
configure_file(${PROGRAM} ${PAGE}/somma-frazioni.js COPYONLY)
configure_file(${program_folder}/somma-frazioni.wasm ${PAGE}/somma-frazioni.wasm COPYONLY)
configure_file(${PROGRAM_JAVASCRIPT} ${PAGE}/somma-frazioni-javascript.js COPYONLY)
configure_file(${SOURCE}/manifest.webmanifest.in ${PAGE}/manifest.webmanifest COPYONLY)
# For whoever puts the page on a server: Windows line ends, which every editor shows.
configure_file(${SOURCE}/LEGGIMI.txt.in ${PAGE}/LEGGIMI.txt @ONLY NEWLINE_STYLE CRLF)

# Every file of the page but the text for teachers, in name order, with its SHA-256: one
# "NAME HASH" line each, in VARIABLE.
function(page_file_digests variable)
    file(GLOB_RECURSE files RELATIVE ${PAGE} ${PAGE}/*)
    list(REMOVE_ITEM files LEGGIMI.txt)
    list(SORT files)
    set(lines "")
    foreach(file ${files})
        file(SHA256 ${PAGE}/${file} hash)
        string(APPEND lines "${file} ${hash}\n")
    endforeach()
    set(${variable} "${lines}" PARENT_SCOPE)
endfunction()

# The version's mark the page asks for its files with: the digest of them all.
page_file_digests(digests)
string(SHA256 SOMMA_WEB_FILES_ID "${digests}")
string(SUBSTRING ${SOMMA_WEB_FILES_ID} 0 16 SOMMA_WEB_FILES_ID)
configure_file(${SOURCE}/index.html.in ${PAGE}/index.html @ONLY)
strip_comments(${PAGE}/index.html)

# What the service worker keeps: every file the page uses, and the page's address itself, each
# with its SHA-256; the cache's name changes whenever any of them does. The program as plain
# JavaScript is kept only by the devices that use it: a device that runs the WebAssembly never
# downloads it.
set(kept_when_used somma-frazioni-javascript.js)
page_file_digests(digests)
string(SHA256 SOMMA_WEB_CACHE_ID "${digests}")
string(SUBSTRING ${SOMMA_WEB_CACHE_ID} 0 16 SOMMA_WEB_CACHE_ID)
set(SOMMA_WEB_CACHE_ID ${VERSION}-${SOMMA_WEB_CACHE_ID})
string(REGEX MATCHALL "[^\n]+" digest_lines "${digests}")
set(entries "")
set(entries_when_used "")
foreach(line ${digest_lines})
    string(REPLACE " " ";" name_and_hash "${line}")
    list(GET name_and_hash 0 file)
    list(GET name_and_hash 1 hash)
    if(file IN_LIST kept_when_used)
        list(APPEND entries_when_used "  { url: './${file}', sha256: '${hash}' }")
        continue()
    endif()
    list(APPEND entries "  { url: './${file}', sha256: '${hash}' }")
    if(file STREQUAL "index.html")
        list(PREPEND entries "  { url: './', sha256: '${hash}' }")
    endif()
endforeach()
list(JOIN entries ",\n" SOMMA_WEB_FILES)
list(JOIN entries_when_used ",\n" SOMMA_WEB_FILES_WHEN_USED)
configure_file(${SOURCE}/service-worker.js.in ${PAGE}/service-worker.js @ONLY)
strip_comments(${PAGE}/service-worker.js)

file(GLOB_RECURSE everything ${PAGE}/*)
execute_process(COMMAND touch --date=@${RELEASE_TIME} ${everything} COMMAND_ERROR_IS_FATAL ANY)
