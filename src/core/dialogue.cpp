#include "dialogue.hpp"

#include "fraction.hpp"

#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>
#include <utility>

namespace {

// The reasons a write of the dialogue can meet, in Italian: the program speaks Italian, and it
// reads no locale settings, so it cannot ask the C library for them (msvcrt's are English only).
constexpr std::pair<int, const char*> writeErrorReasons[] = {
    {ENOSPC, "Spazio esaurito sul dispositivo"},
#ifdef EDQUOT  // Windows has no such code: a quota there reads as ENOSPC
    {EDQUOT, "Quota del disco superata"},
#endif
    {EFBIG, "File troppo grande"},
    {EBADF, "Descrittore di file non valido"},
    {EPIPE, "Pipe interrotta"},
    {EIO, "Errore di input/output"},
    {EINVAL, "Argomento non valido"},
    {EAGAIN, "Risorsa temporaneamente non disponibile"},
    {ENXIO, "Dispositivo o indirizzo inesistente"},
    {EPERM, "Operazione non permessa"},
    {EACCES, "Permesso negato"},
};

// The reason in Italian where the program knows it, else the C library's own text.
const char* reasonFor(int writeError) {
    for (const auto& [error, reason] : writeErrorReasons) {
        if (error == writeError) {
            return reason;
        }
    }
    return std::strerror(writeError);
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
    err << "Impossibile scrivere il risultato: " << reasonFor(writeError) << std::endl;
}
