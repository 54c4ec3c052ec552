#include "console_host.hpp"

#include "core/console_texts.hpp"

#include "keyboard_terminal.hpp"
#include "signal_routing.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <iostream>

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

void prepareInput() {
    // Shells clear the flag on their own input for the same reason.
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags != -1 && (flags & O_NONBLOCK) != 0 && isatty(STDIN_FILENO) == 1) {
        fcntl(STDIN_FILENO, F_SETFL, flags & ~O_NONBLOCK);
    }
}

// POSIX shells have no PAUSE, so the program provides it: the prompt, then one key read at the
// terminal in single-key mode without echo. While the terminal is in that mode the program
// behaves like the full-screen programs people trust: whatever stops or ends it gives the
// terminal back first, a stopped wait takes the terminal again on fg, and no typed text is
// left for the shell.
//
// Signals are handled synchronously: the routing blocks them and lets them in only while the
// loop waits for input, where a handler merely notes them; the loop then acts in ordinary
// code, where it may change the terminal and the signal actions freely.
namespace {

constexpr long kNanosecondsPerSecond = 1'000'000'000;

timespec now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

// to - from, or zero when to is not after from.
timespec until(const timespec& to, const timespec& from) {
    long long nanoseconds = (static_cast<long long>(to.tv_sec) - from.tv_sec) * kNanosecondsPerSecond +
                            (to.tv_nsec - from.tv_nsec);
    nanoseconds = std::max(nanoseconds, 0LL);
    return timespec{static_cast<time_t>(nanoseconds / kNanosecondsPerSecond),
                    static_cast<long>(nanoseconds % kNanosecondsPerSecond)};
}

bool operator<(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// Waits until standard input has something to read, or for at most timeout (nullptr: however
// long it takes), under mask (nullptr: the current one). False when the time ran out or a
// signal came first; true also when standard input fails, so that its read ends the wait.
bool inputArrives(const timespec* timeout, const sigset_t* mask) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    const int ready = pselect(STDIN_FILENO + 1, &readable, nullptr, nullptr, timeout, mask);
    return ready > 0 || (ready < 0 && errno != EINTR);
}

// Discards the rest of the burst that held the key: the rest of a paste or of a line typed
// ahead, an arrow's escape sequence. Bytes that keep arriving less than 20 ms apart belong to
// the burst, for at most a second after the key, however many pieces they come in. A key
// typed after a quiet interval (the repeats of a held key begin later) is left for whatever
// reads next.
void dropTheRestOfTheBurst() {
    const timespec quietInterval{0, 20'000'000};
    timespec burstEnd = now();
    burstEnd.tv_sec += 1;
    for (;;) {
        KeyboardTerminal::discardInput();
        const timespec start = now();
        if (!(start < burstEnd)) {
            return;
        }
        const timespec left = until(burstEnd, start);
        const timespec wait = left < quietInterval ? left : quietInterval;
        if (!inputArrives(&wait, nullptr)) {
            return;
        }
    }
}

// The waiting loop. Returns once a key was pressed, input ended, or the terminal was lost,
// possibly with the terminal still taken; ends the process when an ending signal arrives.
void waitForOneKey(SignalRouting& signals, KeyboardTerminal& terminal) {
    bool promptOnScreen = true;
    // Input arrived at the last wait. It is read only once the signals that arrived with it
    // have been acted on: Ctrl-Z then a key stops the job, and the key stays unread.
    bool inputArrived = false;
    for (;;) {
        const NotedSignals noted = signals.takeNoted();
        if (noted.ending != 0) {
            terminal.giveBack();
            signals.endProcessBy(noted.ending);  // the process ends here
        }
        if (noted.continued && !terminal.stillTaken()) {
            // A continue alone changes nothing. But when someone else has changed the
            // terminal meanwhile (a shell, while the process was stopped by SIGSTOP), the
            // prompt was printed over too: both are set up again.
            terminal.giveBack();
            promptOnScreen = false;
        }
        const TerminalUse use = terminalUse();
        if (use == TerminalUse::lost) {
            return;
        }
        if (noted.stopping != 0 || use == TerminalUse::background) {
            // A background job that wants the terminal stops like one that reads it.
            terminal.giveBack();
            inputArrived = false;
            if (signals.stopProcessBy(noted.stopping != 0 ? noted.stopping : SIGTTIN)) {
                // The shell has used the terminal meanwhile and printed over the prompt.
                promptOnScreen = false;
            } else if (terminalUse() != TerminalUse::ours) {
                // No shell will bring this job back to the terminal (it is orphaned, or it
                // ignores SIGTTIN): the wait ends as a read of the terminal would fail.
                return;
            }
            // A stop the kernel dropped (the job leads its own session) changed nothing on
            // the screen; the terminal is taken again below.
            continue;
        }
        // Where the output goes to another terminal, nobody printed over the prompt there.
        if (!promptOnScreen && outputOnTheKeyboardsTerminal()) {
            std::cout << console_texts::pausePrompt << std::flush;
        }
        promptOnScreen = true;
        terminal.take();
        if (inputArrived) {
            const KeyRead read = terminal.readKey();
            if (read == KeyRead::key) {
                dropTheRestOfTheBurst();
                return;
            }
            if (read == KeyRead::inputEnded) {
                return;
            }
        }
        // A key, end of input or a hang-up; a signal is looked at above.
        inputArrived = inputArrives(nullptr, signals.waitingMask());
    }
}

}  // namespace

void pauseForKeyPress() {
    std::cout << console_texts::pausePrompt << std::flush;
    // The wait keeps the result on a screen until it has been read, so it needs a person at
    // the keyboard and the output on the screen: standard input and output both terminals.
    // (Standard input must also be the controlling terminal, whose keys reach this process;
    // the wait ends at once where it is not.)
    if (isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1) {
        // Declared in this order so that the terminal is given back before the routing ends:
        // a signal that came after the key (Ctrl-C right after it) is delivered then, and
        // must find the terminal as it was.
        SignalRouting signals;
        KeyboardTerminal terminal;
        waitForOneKey(signals, terminal);
    }
    std::cout << std::endl;
}
