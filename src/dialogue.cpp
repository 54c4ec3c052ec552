#include "dialogue.hpp"

#include "fraction.hpp"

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

void runDialogue(std::istream& in, std::ostream& out) {
    // The prompts end without a line end and are flushed, so they are on the screen
    // before input is awaited, whatever stream is tied to in.
    out << "Programma che legge la somma di due frazioni." << std::endl;
    out << "Leggi la prima frazione (num den):  " << std::flush;
    const Fraction first = readFraction(in);
    out << "Leggi la seconda frazione (num den):  " << std::flush;
    const Fraction second = readFraction(in);

    FractionSum sum = addFractions(first, second);
    reduceFraction(sum);

    out << "La frazione risultato della somma e':  " << sum.num << '/' << sum.den << std::endl;
    out << std::endl;
}
