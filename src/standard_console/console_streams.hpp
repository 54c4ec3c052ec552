// The console of the hosts whose platform gives the program its standard C++ streams (POSIX,
// Windows): the dialogue reads std::cin and writes std::cout and std::cerr.
#pragma once

#include <istream>
#include <ostream>

using ConsoleInput = std::istream;
using ConsoleOutput = std::ostream;
