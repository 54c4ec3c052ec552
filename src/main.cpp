#include "dialogue.hpp"
#include "host_command.hpp"

#include <iostream>

int main() {
    runDialogue(std::cin, std::cout);
    // Keeps the console window open until the user has read the result; its status is of no use.
    static_cast<void>(runHostCommand("PAUSE"));
    return 0;
}
