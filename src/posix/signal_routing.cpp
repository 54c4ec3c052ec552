#include "signal_routing.hpp"

#include <algorithm>
#include <array>
#include <cerrno>

#include <sys/select.h>
#include <unistd.h>

namespace {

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

// Written only by the handlers, which run only inside pselect; read and cleared by takeNoted
// while every routed signal is blocked, so no handler runs meanwhile.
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

}  // namespace

SignalRouting::SignalRouting() {
    sigemptyset(&routedSet_);
    const auto routeUnlessIgnored = [this](int signal) {
        // A signal the caller ignores stays ignored.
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

    // SIGCONT stays blocked even while the process is stopped, so that after a stop its
    // arrival tells a real stop from one the kernel dropped.
    sigset_t continueOnly;
    sigemptyset(&continueOnly);
    sigaddset(&continueOnly, SIGCONT);
    sigprocmask(SIG_BLOCK, &continueOnly, &callerMask_);
    const struct sigaction notingContinue = noting(noteContinued);
    sigaction(SIGCONT, &notingContinue, &callerContinueAction_);
    route();
    static_cast<void>(takeNoted());  // nothing from before the wait counts
}

SignalRouting::~SignalRouting() {
    restoreCallerActions();
    sigaction(SIGCONT, &callerContinueAction_, nullptr);
    sigprocmask(SIG_SETMASK, &callerMask_, nullptr);
}

NotedSignals SignalRouting::takeNoted() const {
    // One pending signal is delivered per pass.
    const timespec now{0, 0};
    while (pselect(0, nullptr, nullptr, nullptr, &now, &callerMask_) < 0 && errno == EINTR) {
    }
    NotedSignals noted{notedEnding, notedStopping, notedContinued != 0};
    notedEnding = 0;
    notedStopping = 0;
    notedContinued = 0;
    return noted;
}

void SignalRouting::endProcessBy(int signal) {
    restoreCallerActions();
    sigprocmask(SIG_SETMASK, &callerMask_, nullptr);
    raise(signal);
}

bool SignalRouting::stopProcessBy(int signal) {
    restoreCallerActions();
    sigset_t whileStopped = callerMask_;
    sigaddset(&whileStopped, SIGCONT);
    // An ending signal already pending is delivered here, with its default action.
    sigprocmask(SIG_SETMASK, &whileStopped, nullptr);
    // Sent to the process, not to this thread (raise): the kernel takes a thread's own signals
    // before the process's, so a stop raised here would be taken before a killing signal that
    // arrived meanwhile with the SIGCONT meant to wake the job, and the job would stay stopped
    // with the killing signal pending. Among the process's signals the lowest is taken first,
    // and every signal a shell sends to end a job (HUP, INT, QUIT, TERM) is below the stops.
    kill(getpid(), signal);
    route();
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGCONT) == 1;
}

// Blocks the routed signals, then gives each its noting handler.
void SignalRouting::route() {
    sigprocmask(SIG_BLOCK, &routedSet_, nullptr);
    for (const RoutedSignal& routed : routed_) {
        const struct sigaction notingAction = noting(isStopping(routed.signal) ? noteStopping : noteEnding);
        sigaction(routed.signal, &notingAction, nullptr);
    }
}

// Puts the caller's actions back; the routed signals stay blocked until the mask is reset.
void SignalRouting::restoreCallerActions() {
    for (const RoutedSignal& routed : routed_) {
        sigaction(routed.signal, &routed.callerAction, nullptr);
    }
}
