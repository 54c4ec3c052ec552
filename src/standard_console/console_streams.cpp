/*
 * Lends out the global standard streams themselves, so their error state outlasts each call.
 */
#include "console_host.hpp"

#include <iostream>

ConsoleInput& consoleInput() { return std::cin; }
ConsoleOutput& consoleOutput() { return std::cout; }
ConsoleOutput& consoleErrors() { return std::cerr; }
