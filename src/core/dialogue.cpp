#include "dialogue.hpp"

#include "console_texts.hpp"
#include "fraction.hpp"

#include <cerrno>
#include <istream>
#include <ostream>

namespace {

// The reason in Italian for the errors a write meets, else nullptr.
const char* knownReasonFor(int writeError) {
    for (const auto& [error, reason] : console_texts::writeErrorReasons) {
        if (error == writeError) {
            return reason;
        }
    }
    return nullptr;
}

// Reads num then den by formatted extraction: white space skipped, an optional sign, and a
// number past the 32-bit range taken as the nearest limit with the stream failed. The
// components start at 0, which a read that finds nothing leaves in place.
Fraction readFraction(std::istream& in) {
    Fraction f;
    in >> f.num >> f.den;
    return f;
}

}  // namespace

int runDialogue(std::istream& in, std::ostream& out) {
    int firstWriteError = 0;
    // Every piece is flushed, so that a prompt is on the screen before input is awaited,
    // whatever stream is tied to in, and so that a failed write is seen at once, with errno
    // still the system's reason. Later writes on the failed stream do nothing.
    const auto show = [&](const auto&... text) {
        errno = 0;  // a failure that sets none must not report what an earlier call left
        (out << ... << text);
        out.flush();
        if (!out && firstWriteError == 0) {
            // A stream may fail without the system giving a reason; it is still a failure.
            firstWriteError = errno != 0 ? errno : EIO;
        }
    };
    show(console_texts::title);
    show(console_texts::firstPrompt);
    const Fraction first = readFraction(in);
    show(console_texts::secondPrompt);
    const Fraction second = readFraction(in);

    FractionSum sum = addFractions(first, second);
    reduceFraction(sum);

    show(console_texts::result, sum.num, '/', sum.den, '\n');
    show('\n');
    return firstWriteError;
}

void reportUnwrittenResult(std::ostream& err, int writeError) {
    err << console_texts::unwrittenResult;
    if (const char* reason = knownReasonFor(writeError)) {
        err << reason;
    } else {
        err << console_texts::otherWriteError << writeError;
    }
    err << std::endl;
}
