// The conversation with the user: title, two prompts, two fractions read, the reduced sum written.
#pragma once

#include <iosfwd>

// Runs the whole dialogue up to the result line and its empty line, reading from in and
// writing to out. Nothing typed is validated: a component whose read finds no number is 0,
// and once a read has failed every later read takes nothing, so the result is always written.
void runDialogue(std::istream& in, std::ostream& out);
