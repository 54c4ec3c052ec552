#include "console_host.hpp"

#include <cstdlib>

// A Windows console's input always waits for the person.
void prepareInput() {}

// cmd.exe knows PAUSE itself: it writes its prompt in the user's language and waits for a key.
// Its status says nothing the user needs.
void pauseForKeyPress() { static_cast<void>(std::system("PAUSE")); }
