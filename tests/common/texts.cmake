# The prompt of the final wait on the POSIX hosts and in the page, as every test that sees it
# expects it: given to the C++, shell and JavaScript tests from here.
set(SOMMA_PAUSE_PROMPT "Premere un tasto per continuare . . . ")
