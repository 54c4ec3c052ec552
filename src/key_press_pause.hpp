// The final wait for a key, the program's one platform-dependent piece.
#pragma once

// Keeps the console open until the user has read the result: writes a pause prompt and, when
// a person is at the keyboard, waits for one key press. On Windows it is the command
// interpreter's own PAUSE; on POSIX hosts, whose shells have none, the program's own. The
// prompt belongs to the pause, not to the dialogue, so a failure to write it is not reported.
void pauseForKeyPress();
