#include "dialogue.hpp"
#include "console_host.hpp"

#include <iostream>

int main() {
    prepareInput();
    const int writeError = runDialogue(std::cin, std::cout);
    if (writeError != 0) {
        reportUnwrittenResult(std::cerr, writeError);
    }
    // Keeps the console window open until the user has read the result, or why it is missing.
    pauseForKeyPress();
    return writeError == 0 ? 0 : 1;
}
