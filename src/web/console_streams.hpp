// The page's console: the dialogue reads and writes the console's bytes through the small reader
// and writer of console_text.hpp, which read and fail as the standard streams do. The C++
// stream library would be most of the page's download.
#pragma once

#include "core/console_text.hpp"

using ConsoleInput = TextReader;
using ConsoleOutput = TextWriter;
