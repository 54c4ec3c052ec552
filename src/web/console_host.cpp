// The console host of the page: the program's streams and its final wait are the page's, through
// the console contract of console-bridge.js.
#include "console_host.hpp"

#include "core/console_texts.hpp"

#include <iostream>

// The page's input line hands the program whole lines, and its reads wait for the person.
void prepareInput() {}

// Suspends the program (Asyncify) until the page has taken the final key (console-bridge.js).
extern "C" void somma_await_final_key();

void pauseForKeyPress() {
    std::cout << console_texts::pausePrompt << std::flush;
    somma_await_final_key();
    std::cout << std::endl;
}
