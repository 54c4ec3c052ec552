#include "dialogue.hpp"
#include "console_host.hpp"

int main() {
    prepareInput();
    const int writeError = runDialogue(consoleInput(), consoleOutput());
    if (writeError != 0) {
        reportUnwrittenResult(consoleErrors(), writeError);
    }
    // Keeps the console window open until the user has read the result, or why it is missing.
    pauseForKeyPress();
    return writeError == 0 ? 0 : 1;
}
