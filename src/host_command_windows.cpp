#include "host_command.hpp"

#include <cstdlib>

// cmd.exe knows PAUSE itself.
int runHostCommand(const char* command) {
    return std::system(command);
}
