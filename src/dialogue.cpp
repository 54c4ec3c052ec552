#include "dialogue.hpp"

#include "fraction.hpp"

#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>

namespace {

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
        (out << ... << text);
        out.flush();
        if (!out && firstWriteError == 0) {
            // A stream may fail without the system giving a reason; it is still a failure.
            firstWriteError = errno != 0 ? errno : EIO;
        }
    };
    show("Programma che legge la somma di due frazioni.\n");
    show("Leggi la prima frazione (num den):  ");
    const Fraction first = readFraction(in);
    show("Leggi la seconda frazione (num den):  ");
    const Fraction second = readFraction(in);

    FractionSum sum = addFractions(first, second);
    reduceFraction(sum);

    show("La frazione risultato della somma e':  ", sum.num, '/', sum.den, '\n');
    show('\n');
    return firstWriteError;
}

void reportUnwrittenResult(std::ostream& err, int writeError) {
    err << "Impossibile scrivere il risultato: " << std::strerror(writeError) << std::endl;
}
