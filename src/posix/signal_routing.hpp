// The signals that end or stop the program, routed to handlers that only note them while the
// final wait has the terminal, and given back to the caller's actions whenever it ends or stops.
#pragma once

#include <csignal>
#include <vector>

// What arrived since the waiting loop last looked: the latest signal of each kind (0: none).
struct NotedSignals {
    int ending = 0;
    int stopping = 0;
    bool continued = false;
};

// While an object lives, every signal whose default action ends or stops the process, except
// those the caller ignores (nohup, trap '' HUP), is blocked and noted by its handler, and
// SIGCONT is noted for the whole wait. Blocked signals arrive only inside the wait for input,
// under waitingMask(), so the loop acts on them in ordinary code.
class SignalRouting {
public:
    SignalRouting();
    ~SignalRouting();
    SignalRouting(const SignalRouting&) = delete;
    SignalRouting& operator=(const SignalRouting&) = delete;

    // The mask to wait under: the caller's, so that the routed signals and SIGCONT get through.
    const sigset_t* waitingMask() const { return &callerMask_; }

    // Lets every pending routed signal through to its handler, then returns what the handlers
    // noted since the last call, and forgets it.
    NotedSignals takeNoted() const;

    // Ends the process by signal, with the caller's action for it, which is its default: a
    // routed signal was not ignored. The terminal must have been given back already.
    void endProcessBy(int signal);

    // Stops the process by signal with the caller's actions in place, so that an ending signal
    // sent to the stopped process (kill) ends it once it is continued, and one that arrives as
    // it stops, with the continue meant to wake it, ends it instead. Returns whether the process was
    // continued after a real stop: the kernel drops a stop sent to an orphaned job (one that
    // leads its own session, say), and then the process never stopped.
    bool stopProcessBy(int signal);

private:
    struct RoutedSignal {
        int signal;
        struct sigaction callerAction;
    };

    void route();
    void restoreCallerActions();

    std::vector<RoutedSignal> routed_;
    sigset_t routedSet_{};
    sigset_t callerMask_{};
    struct sigaction callerContinueAction_ {};
};
