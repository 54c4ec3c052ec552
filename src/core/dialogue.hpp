// The conversation with the user: title, two prompts, two fractions read, the reduced sum written.
// It is written once for every host, on the host's console: the C++ standard streams, or the
// page's TextReader and TextWriter (console_text.hpp), which read and fail as they do. What it
// needs of them:
// - Input: `in >> value` for a std::int32_t, as formatted extraction from a std::istream.
// - Output: `out << piece` for a C string, a char, an int and a std::uint64_t; `out.flush()`;
//   `!out` once a write has failed, with errno then the system's reason, if it gave one.
#pragma once

#include "console_texts.hpp"
#include "fraction.hpp"

#include <cerrno>

namespace dialogue_detail {

// The reason in Italian for the errors a write meets, else nullptr.
const char* knownReasonFor(int writeError);

// Reads num then den by formatted extraction: white space skipped, an optional sign, and a
// number past the 32-bit range taken as the nearest limit with the input failed. The
// components start at 0, which a read that finds nothing leaves in place.
template <class Input>
Fraction readFraction(Input& in) {
    Fraction f;
    in >> f.num >> f.den;
    return f;
}

}  // namespace dialogue_detail

// Runs the whole dialogue up to the result line and its empty line, reading from in and
// writing to out. Nothing typed is validated: a component whose read finds no number is 0,
// and once a read has failed every later read takes nothing, so the result is always written.
// Returns 0 when everything was written, else the system's error number (errno) for the first
// write that failed, or EIO when the system gave none.
template <class Input, class Output>
int runDialogue(Input& in, Output& out) {
    int firstWriteError = 0;
    // Every piece is flushed, so that a prompt is on the screen before input is awaited,
    // whatever stream is tied to in, and so that a failed write is seen at once, with errno
    // still the system's reason. Later writes on the failed output do nothing.
    const auto show = [&](const auto&... text) {
        errno = 0;  // a failure that sets none must not report what an earlier call left
        (out << ... << text);
        out.flush();
        if (!out && firstWriteError == 0) {
            // An output may fail without the system giving a reason; it is still a failure.
            firstWriteError = errno != 0 ? errno : EIO;
        }
    };
    show(console_texts::title);
    show(console_texts::firstPrompt);
    const Fraction first = dialogue_detail::readFraction(in);
    show(console_texts::secondPrompt);
    const Fraction second = dialogue_detail::readFraction(in);

    FractionSum sum = addFractions(first, second);
    reduceFraction(sum);

    show(console_texts::result, sum.num, '/', sum.den, '\n');
    show('\n');
    return firstWriteError;
}

// Tells the user, on one line of err, that the result could not be written, and why: the
// reason for the system's error number writeError, in Italian for the errors a write meets,
// else the number itself.
template <class Output>
void reportUnwrittenResult(Output& err, int writeError) {
    err << console_texts::unwrittenResult;
    if (const char* reason = dialogue_detail::knownReasonFor(writeError)) {
        err << reason;
    } else {
        err << console_texts::otherWriteError << writeError;
    }
    err << '\n';
    err.flush();
}
