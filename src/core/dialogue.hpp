// The conversation with the user: title, two prompts, two fractions read, the reduced sum written.
#pragma once

#include <iosfwd>

// Runs the whole dialogue up to the result line and its empty line, reading from in and
// writing to out. Nothing typed is validated: a component whose read finds no number is 0,
// and once a read has failed every later read takes nothing, so the result is always written.
// Returns 0 when everything was written, else the system's error number (errno) for the first
// write that failed, or EIO when the system gave none.
int runDialogue(std::istream& in, std::ostream& out);

// Tells the user, on one line of err, that the result could not be written, and why: the
// reason for the system's error number writeError, in Italian for the errors a write meets,
// else the number itself.
void reportUnwrittenResult(std::ostream& err, int writeError);
