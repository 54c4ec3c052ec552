// What differs between the hosts the program runs on: the console the dialogue reads and writes,
// its input made ready for the dialogue, and the final wait for a key. The dialogue itself is
// the same everywhere.
#pragma once

#include "console_streams.hpp"  // this host's ConsoleInput and ConsoleOutput

// The console's standard input, standard output and standard error.
ConsoleInput& consoleInput();
ConsoleOutput& consoleOutput();
ConsoleOutput& consoleErrors();

// Makes the dialogue's reads of standard input wait for what the person types. On a POSIX
// terminal, another program may have left it non-blocking, whose reads find nothing at once.
void prepareInput();

// Keeps the console open until the user has read the result: writes a pause prompt and, when
// a person is at the keyboard, waits for one key press. On Windows it is the command
// interpreter's own PAUSE; on POSIX hosts, whose shells have none, the program's own. The
// prompt belongs to the pause, not to the dialogue, so a failure to write it is not reported.
void pauseForKeyPress();
