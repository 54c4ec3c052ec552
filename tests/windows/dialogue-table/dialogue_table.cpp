// Every row of the shared table of whole dialogues, on streams, in one Windows process: the
// dialogue as the Windows compiler builds it, with its arithmetic and its reading of numbers,
// checked under Wine without starting the program, and cmd.exe for its pause, once per row.
// Writes one line per row and exits with 1 when any row fails.
#include "dialogue.hpp"
#include "dialogue_cases.hpp"

#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// Shows a dialogue's text on one line, its line ends and tabs as C escapes.
std::string escaped(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        shown += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
    }
    return shown;
}

}  // namespace

int main() {
    int failed = 0;
    for (const DialogueCase& row : dialogueCases) {
        std::istringstream in(row.input);
        std::ostringstream out;
        const int writeError = runDialogue(in, out);
        const std::string expected = dialogueWithResult(row.result);
        if (writeError == 0 && out.str() == expected) {
            std::cout << "ok " << row.name << '\n';
        } else {
            ++failed;
            std::cout << "FAILED " << row.name << ": expected \"" << escaped(expected) << "\", got \""
                      << escaped(out.str()) << "\" (write error " << writeError << ")\n";
        }
    }
    std::cout << std::size(dialogueCases) - static_cast<std::size_t>(failed) << " of "
              << std::size(dialogueCases) << " rows passed\n";
    return failed == 0 ? 0 : 1;
}
