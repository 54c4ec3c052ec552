// The host's command interpreter, the program's one platform-dependent piece.
#pragma once

// Hands command to the host's command interpreter and returns when it has finished, with the
// interpreter's status. The program uses it only for "PAUSE", which writes the interpreter's
// pause prompt and waits for one key press when a person is at the keyboard.
int runHostCommand(const char* command);
