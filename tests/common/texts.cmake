# The program's texts as every test expects them, written once here and given to the C++ tests
# (expected_texts.h, through the library shared_dialogue_cases, with the shared table of whole
# dialogues), to the shell tests (SOMMA_TEXTS_ENVIRONMENT, set in their environment) and to the
# page's tests (the JSON that write_dialogue_cases writes). The final wait's prompt is the POSIX
# hosts' and the page's.
set(SOMMA_TITLE "Programma che legge la somma di due frazioni.")
set(SOMMA_FIRST_PROMPT "Leggi la prima frazione (num den):  ")
set(SOMMA_SECOND_PROMPT "Leggi la seconda frazione (num den):  ")
set(SOMMA_RESULT_TEXT "La frazione risultato della somma e':  ")
set(SOMMA_PAUSE_PROMPT "Premere un tasto per continuare . . . ")
# The report of a result that could not be written, with the reasons the tests make the
# program meet, and the words before the number of any reason it has no words for.
set(SOMMA_UNWRITTEN_RESULT "Impossibile scrivere il risultato: ")
set(SOMMA_NO_SPACE_LEFT "Spazio esaurito sul dispositivo")  # ENOSPC
set(SOMMA_BAD_DESCRIPTOR "Descrittore di file non valido")  # EBADF
set(SOMMA_FILE_TOO_LARGE "File troppo grande")              # EFBIG
set(SOMMA_BROKEN_PIPE "Pipe interrotta")                    # EPIPE
set(SOMMA_OTHER_WRITE_ERROR "errore di sistema numero ")
# The page's own words, for its tests: the line after the final wait, and what a line or a paste
# shown shortened says it left out.
set(SOMMA_PAGE_START_AGAIN "Programma terminato. Premere un tasto per ricominciare.")
set(SOMMA_PAGE_CHARACTERS_LEFT_OUT "caratteri non mostrati")
set(SOMMA_PAGE_LINES_LEFT_OUT "righe non mostrate")
# The Windows programs' pause is the command interpreter's: Wine's cmd, in Italian.
set(SOMMA_WINDOWS_PAUSE_PROMPT "Premere un tasto qualsiasi per continuare...")

set(SOMMA_TEXTS_ENVIRONMENT)
foreach(text TITLE FIRST_PROMPT SECOND_PROMPT RESULT_TEXT PAUSE_PROMPT)
    list(APPEND SOMMA_TEXTS_ENVIRONMENT "SOMMA_${text}=${SOMMA_${text}}")
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/expected_texts.h.in ${PROJECT_BINARY_DIR}/expected-texts/expected_texts.h @ONLY)
add_library(shared_dialogue_cases INTERFACE)
target_include_directories(shared_dialogue_cases INTERFACE ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_BINARY_DIR}/expected-texts)
