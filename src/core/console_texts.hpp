// Every word the program says, in Italian, in one place: the dialogue, the final wait's prompt
// of the hosts that write their own (POSIX, the page; Windows' PAUSE speaks for itself), and
// the report of a result that could not be written.
#pragma once

#include <cerrno>
#include <utility>

namespace console_texts {

inline constexpr char title[] = "Programma che legge la somma di due frazioni.\n";
inline constexpr char firstPrompt[] = "Leggi la prima frazione (num den):  ";
inline constexpr char secondPrompt[] = "Leggi la seconda frazione (num den):  ";
inline constexpr char result[] = "La frazione risultato della somma e':  ";
inline constexpr char pausePrompt[] = "Premere un tasto per continuare . . . ";
inline constexpr char unwrittenResult[] = "Impossibile scrivere il risultato: ";

// The reasons a write of the dialogue can meet. The program reads no locale settings, so it
// cannot ask the C library for them in Italian (and msvcrt's are English only).
inline constexpr std::pair<int, const char*> writeErrorReasons[] = {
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

// Any other reason, by its number: the C library's texts are in English, and its table of
// them would add much to the page's download for reasons no write meets.
inline constexpr char otherWriteError[] = "errore di sistema numero ";

}  // namespace console_texts
