// The program on a pseudo-terminal of its own, for the tests of what only a terminal shows.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <termios.h>

inline constexpr std::chrono::milliseconds kPatience{10000};

// Polls condition every 5 ms until it holds; false when it still does not after the patience.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// How the program sits at the terminal.
enum class Seat {
    controllingTerminal,     // standard streams on it, leading the session it controls
    outputElsewhere,         // the same, but standard output goes to /dev/null
    notControllingTerminal,  // standard streams on it, in a session without a terminal
    orphanedBackgroundJob,   // a background job whose parent has gone: no shell takes it back
    nonBlockingInput,        // the controlling terminal, left non-blocking by an earlier program
};

// The program on the slave side of a fresh pseudo-terminal. The test keeps its own descriptor
// of the slave, to read the terminal's settings after the program has ended and to see what
// input it left behind.
class TerminalSession {
public:
    explicit TerminalSession(const std::vector<std::string>& command, Seat seat = Seat::controllingTerminal);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Types keys at the terminal, as its keyboard would.
    void type(const std::string& keys);

    // Collects what the program shows until the screen holds text; false when it never does.
    bool waitForScreen(const std::string& text);
    const std::string& screen() const { return screen_; }

    termios settings() const;
    bool lineModeAndEcho() const;
    // Waits until the program has put the terminal into single-key mode.
    bool waitForKeyMode() const;

    bool running();
    // Waits for the program to end; false when it is still running after the patience.
    bool waitForEnd();
    int status() const { return status_; }
    pid_t pid() const { return pid_; }
    void sendSignal(int signal) const;

    // Closes the terminal's master side, as when a terminal window is closed.
    void hangUp();

    // What a program reading the terminal after this one would read of one typed line.
    std::string nextLineRead();

    // How many typed bytes the terminal holds for its reader. Typed keys reach it a moment
    // after they are typed (the kernel processes them in the background).
    int inputQueued() const;

    // Whether the program has signal pending: generated (a signal key the terminal has
    // processed, say) and not yet delivered, as while the program blocks it.
    bool signalPending(int signal) const;

private:
    void startOrphanedBackgroundJob(std::vector<char*>& argv);

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    pid_t sessionLeader_ = -1;
    int status_ = 0;
    bool ended_ = false;
    std::string screen_;
};

// While an object lives, the program's calls of one system call are each held up for 1.5 s
// before they start (strace's injected delay), so that what the test does meanwhile certainly
// happens between the calls before it and that one.
class DelayedSystemCalls {
public:
    // call is the system call's name for strace, number its number (SYS_read, say).
    DelayedSystemCalls(pid_t pid, const std::string& call, long number);
    ~DelayedSystemCalls();
    DelayedSystemCalls(const DelayedSystemCalls&) = delete;
    DelayedSystemCalls& operator=(const DelayedSystemCalls&) = delete;

    // Waits until the program is held at the start of a delayed call; false when it never is
    // (the program may have ended, having made the call before strace was ready).
    bool waitUntilHeld();

private:
    pid_t program_;
    std::string call_;
    long number_;
    pid_t tracer_ = -1;
    int trace_ = -1;     // strace's account of the calls, read as it writes it
    std::string traced_;  // what it has written so far
};
