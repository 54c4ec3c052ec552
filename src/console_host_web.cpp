#include "console_host.hpp"

#include <iostream>

#include <emscripten/emscripten.h>

// The page's terminal has a line discipline of its own, whose reads wait for the person.
void prepareInput() {}

namespace {

const char pausePrompt[] = "Premere un tasto per continuare . . . ";

// Resolves once the page has taken one key typed after the prompt was shown, the rest of its
// burst dropped, as the POSIX hosts' wait does. A person is always at a page.
EM_ASYNC_JS(void, awaitKeyFromThePage, (), { await Module["awaitKey"](); });

}  // namespace

void pauseForKeyPress() {
    std::cout << pausePrompt << std::flush;
    awaitKeyFromThePage();
    std::cout << std::endl;
}
