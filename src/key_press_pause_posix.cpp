#include "key_press_pause.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <iterator>
#include <vector>

#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

// POSIX shells have no PAUSE, so the program provides it: the prompt, then one key read at the
// terminal in single-key mode without echo. While the terminal is in that mode the program
// behaves like the full-screen programs people trust: whatever stops or ends it gives the
// terminal back first, a stopped wait takes the terminal again on fg, and no typed text is
// left for the shell.
//
// Signals are handled synchronously: during the wait the signals below are blocked, and they
// arrive only inside pselect, where a handler merely notes them; the waiting loop then acts in
// ordinary code, where it may change the terminal and the signal actions freely.
namespace {

const char pausePrompt[] = "Premere un tasto per continuare . . . ";

// Every signal whose default action ends the process, except SIGKILL, which cannot be caught;
// the real-time signals are added where the host has them. (The C library keeps two signals
// below SIGRTMIN for itself, 32 and 33 on Linux; it lets no program catch or block them.)
// Faults (SIGSEGV, SIGBUS, ...) are listed for when they are sent by kill; a real fault while
// they are blocked ends the process at once, which the short waiting loop does not risk.
constexpr std::array endingSignals{
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The signals that stop the process: Ctrl-Z, and reading or setting the terminal from the
// background.
constexpr std::array stoppingSignals{SIGTSTP, SIGTTIN, SIGTTOU};

// What the handlers noted since the loop last looked: the latest signal of each kind.
volatile std::sig_atomic_t notedEnding = 0;
volatile std::sig_atomic_t notedStopping = 0;
volatile std::sig_atomic_t notedContinued = 0;

extern "C" void noteEnding(int signal) { notedEnding = signal; }
extern "C" void noteStopping(int signal) { notedStopping = signal; }
extern "C" void noteContinued(int) { notedContinued = 1; }

struct sigaction noting(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    return action;
}

bool isStopping(int signal) {
    return std::find(stoppingSignals.begin(), stoppingSignals.end(), signal) != stoppingSignals.end();
}

// The ending and stopping signals, routed to the noting handlers while the terminal may be in
// single-key mode, and given back to the caller's actions whenever the process ends or stops.
// SIGCONT is noted for the whole wait: it stays blocked even while the process is stopped, so
// that a continue can be told from a stop that never happened.
class SignalRouting {
public:
    SignalRouting() {
        sigemptyset(&routedSet_);
        const auto routeUnlessIgnored = [this](int signal) {
            // A signal the caller ignores (nohup, a shell without job control) stays ignored.
            struct sigaction caller {};
            sigaction(signal, nullptr, &caller);
            if (caller.sa_handler != SIG_IGN) {
                routed_.push_back({signal, caller});
                sigaddset(&routedSet_, signal);
            }
        };
        std::for_each(endingSignals.begin(), endingSignals.end(), routeUnlessIgnored);
#ifdef SIGRTMIN
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
            routeUnlessIgnored(signal);
        }
#endif
        std::for_each(stoppingSignals.begin(), stoppingSignals.end(), routeUnlessIgnored);

        sigset_t continueOnly;
        sigemptyset(&continueOnly);
        sigaddset(&continueOnly, SIGCONT);
        sigprocmask(SIG_BLOCK, &continueOnly, &callerMask_);
        const struct sigaction notingContinue = noting(noteContinued);
        sigaction(SIGCONT, &notingContinue, &callerContinueAction_);
        notedEnding = notedStopping = notedContinued = 0;
        route();
    }

    ~SignalRouting() {
        restoreCallerActions();
        sigaction(SIGCONT, &callerContinueAction_, nullptr);
        sigprocmask(SIG_SETMASK, &callerMask_, nullptr);
    }

    SignalRouting(const SignalRouting&) = delete;
    SignalRouting& operator=(const SignalRouting&) = delete;

    // The mask to wait under: the caller's, so the routed signals and SIGCONT get through.
    const sigset_t* waitingMask() const { return &callerMask_; }

    // Lets every pending routed signal through to its noting handler (one per pass).
    void notePending() const {
        const timespec now{0, 0};
        while (pselect(0, nullptr, nullptr, nullptr, &now, &callerMask_) < 0 && errno == EINTR) {
        }
    }

    // Ends the process by signal, with the caller's action for it, which is its default: a
    // routed signal was not ignored. The terminal must have been given back already.
    void endProcessBy(int signal) {
        restoreCallerActions();
        sigprocmask(SIG_SETMASK, &callerMask_, nullptr);
        raise(signal);
    }

    // Stops the process by signal with the caller's actions in place, so that an ending signal
    // sent to the stopped process (kill) ends it at once. Returns whether the process was
    // continued: a stop signal sent to an orphaned job, or one the caller ignores, is dropped.
    bool stopProcessBy(int signal) {
        restoreCallerActions();
        sigset_t whileStopped = callerMask_;
        sigaddset(&whileStopped, SIGCONT);
        sigprocmask(SIG_SETMASK, &whileStopped, nullptr);
        raise(signal);
        route();
        sigset_t pending;
        sigpending(&pending);
        return sigismember(&pending, SIGCONT) == 1;
    }

private:
    struct RoutedSignal {
        int signal;
        struct sigaction callerAction;
    };

    // Blocks the routed signals, then gives each its noting handler.
    void route() {
        sigprocmask(SIG_BLOCK, &routedSet_, nullptr);
        for (const RoutedSignal& routed : routed_) {
            const struct sigaction notingAction = noting(isStopping(routed.signal) ? noteStopping : noteEnding);
            sigaction(routed.signal, &notingAction, nullptr);
        }
    }

    // Puts the caller's actions back; the routed signals stay blocked until the mask is reset.
    void restoreCallerActions() {
        for (const RoutedSignal& routed : routed_) {
            sigaction(routed.signal, &routed.callerAction, nullptr);
        }
    }

    std::vector<RoutedSignal> routed_;
    sigset_t routedSet_{};
    sigset_t callerMask_{};
    struct sigaction callerContinueAction_ {};
};

// Who may use the terminal on standard input now.
enum class TerminalUse {
    ours,        // the process is in its foreground process group
    background,  // another job is in the foreground
    lost,        // it is no longer the controlling terminal (hung up, or the session ended)
};

TerminalUse terminalUse() {
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    if (foreground == -1) {
        return TerminalUse::lost;
    }
    return foreground == getpgrp() ? TerminalUse::ours : TerminalUse::background;
}

// The terminal on standard input, taken into single-key mode and given back. It is changed
// only while the routed signals are blocked, SIGTTOU among them, so changing it never stops
// the process.
class KeyboardTerminal {
public:
    // Single-key mode without echo. TCSAFLUSH first waits until what was written, the pause
    // prompt included, has reached the screen, then discards whatever was typed before: a key
    // pressed before the user could see the prompt does not end the wait.
    void take() {
        if (taken_ || tcgetattr(STDIN_FILENO, &settingsBefore_) != 0) {
            return;
        }
        singleKey_ = settingsBefore_;
        singleKey_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        singleKey_.c_cc[VMIN] = 1;
        singleKey_.c_cc[VTIME] = 0;
        taken_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &singleKey_) == 0;
        // As the terminal holds them, which is what a later look compares with.
        tcgetattr(STDIN_FILENO, &singleKey_);
    }

    void giveBack() {
        if (taken_) {
            tcsetattr(STDIN_FILENO, TCSANOW, &settingsBefore_);
            taken_ = false;
        }
    }

    // Whether the terminal is still as take() set it: false once it was given back, or once
    // someone else (a shell, while the process was stopped) has changed its settings.
    bool stillTaken() const {
        termios now{};
        return taken_ && tcgetattr(STDIN_FILENO, &now) == 0 && now.c_iflag == singleKey_.c_iflag &&
               now.c_oflag == singleKey_.c_oflag && now.c_cflag == singleKey_.c_cflag &&
               now.c_lflag == singleKey_.c_lflag &&
               std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(singleKey_.c_cc));
    }

private:
    termios settingsBefore_{};
    termios singleKey_{};
    bool taken_ = false;
};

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

// Reads the key, and discards whatever else of the same burst is pending: the rest of a paste
// or of a line typed ahead, an arrow's escape sequence. Bytes that keep arriving within a
// short quiet interval belong to the burst, for at most a second. A key typed after a quiet
// interval (the repeats of a held key begin later) is left for whatever reads next.
void takeKeyAndDropTheBurst() {
    std::array<char, 64> key{};
    if (read(STDIN_FILENO, key.data(), key.size()) <= 0) {
        return;  // end of input or a hang-up: nothing more will come
    }
    constexpr int maximumRounds = 50;
    const timespec quietInterval{0, 20'000'000};
    for (int round = 0; round < maximumRounds; ++round) {
        tcflush(STDIN_FILENO, TCIFLUSH);
        if (!inputArrives(&quietInterval, nullptr)) {
            return;
        }
    }
}

// The waiting loop: returns once a key was pressed, input ended, or the terminal was lost,
// possibly with the terminal still taken; ends the process when an ending signal arrives.
void awaitKey(SignalRouting& signals, KeyboardTerminal& terminal) {
    bool promptOnScreen = true;
    for (;;) {
        signals.notePending();
        if (notedEnding != 0) {
            const int signal = notedEnding;
            notedEnding = 0;
            terminal.giveBack();
            signals.endProcessBy(signal);  // the process ends here
        }
        if (notedContinued != 0) {
            // A continue alone changes nothing. But when someone else has changed the
            // terminal meanwhile (a shell, while the process was stopped by SIGSTOP), the
            // prompt was printed over too: both are set up again.
            notedContinued = 0;
            if (!terminal.stillTaken()) {
                terminal.giveBack();
                promptOnScreen = false;
            }
        }
        const TerminalUse use = terminalUse();
        if (use == TerminalUse::lost) {
            return;
        }
        if (notedStopping != 0 || use == TerminalUse::background) {
            // A background job that wants the terminal stops like one that reads it.
            const int signal = notedStopping != 0 ? notedStopping : SIGTTIN;
            notedStopping = 0;
            terminal.giveBack();
            if (!signals.stopProcessBy(signal) && terminalUse() != TerminalUse::ours) {
                // No shell will bring this job back to the terminal (it is orphaned, or it
                // ignores SIGTTIN): the wait ends as a read of the terminal would fail.
                return;
            }
            // The shell has used the terminal meanwhile and printed over the prompt.
            promptOnScreen = false;
            continue;
        }
        if (!promptOnScreen) {
            std::cout << pausePrompt << std::flush;
            promptOnScreen = true;
        }
        terminal.take();
        // A key, end of input or a hang-up ends the wait; a signal is looked at above.
        if (inputArrives(nullptr, signals.waitingMask())) {
            takeKeyAndDropTheBurst();
            return;
        }
    }
}

void waitForKeyPress() {
    SignalRouting signals;
    KeyboardTerminal terminal;
    awaitKey(signals, terminal);
    // Given back before the routing ends: a signal that came after the key (Ctrl-C right after
    // it) is delivered when the routing ends, and must find the terminal as it was.
    terminal.giveBack();
}

}  // namespace

void pauseForKeyPress() {
    std::cout << pausePrompt << std::flush;
    // The wait keeps the result on a screen until it has been read, so it needs a person at
    // the keyboard and the output on the screen: standard input and output both terminals.
    // (Standard input must also be the controlling terminal, whose keys reach this process;
    // the wait ends at once where it is not.)
    if (isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1) {
        waitForKeyPress();
    }
    std::cout << std::endl;
}
