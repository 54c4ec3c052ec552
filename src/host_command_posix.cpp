#include "host_command.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>

#include <termios.h>
#include <unistd.h>

// POSIX shells have no PAUSE, so the program stands in for the interpreter and knows that one
// command: it writes the pause prompt and, when a person is at a terminal, waits for one key.
namespace {

constexpr int commandNotFound = 127;  // what a POSIX shell answers for an unknown command

// The signals that can end the wait other than a key: Ctrl-C, Ctrl-\, a hang-up, a kill.
constexpr std::array<int, 4> endingSignals{SIGINT, SIGQUIT, SIGHUP, SIGTERM};
using SignalActions = std::array<struct sigaction, endingSignals.size()>;

// The terminal's settings from before the wait, for the signal handler to put back.
termios settingsBeforeWait;

extern "C" void restoreTerminalAndResignal(int signal) {
    // tcsetattr and raise are async-signal-safe. SA_RESETHAND has brought back the default
    // action, so the signal raised again ends the process as it would have without us.
    tcsetattr(STDIN_FILENO, TCSANOW, &settingsBeforeWait);
    raise(signal);
}

// Installs the restoring handler for each ending signal not ignored; returns the old actions.
SignalActions installRestoringHandlers() {
    struct sigaction restoring {};
    restoring.sa_handler = restoreTerminalAndResignal;
    restoring.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&restoring.sa_mask);
    SignalActions previous{};
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        sigaction(endingSignals[i], nullptr, &previous[i]);
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (previous[i].sa_handler != SIG_IGN) {
            sigaction(endingSignals[i], &restoring, nullptr);
        }
    }
    return previous;
}

void restoreHandlers(const SignalActions& previous) {
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        sigaction(endingSignals[i], &previous[i], nullptr);
    }
}

// Waits for one key press at the terminal on standard input, with no Enter and no echo.
// When standard input is no terminal (a pipe, a file) nobody is there to press a key, and
// it returns at once.
void waitForKeyPress() {
    if (tcgetattr(STDIN_FILENO, &settingsBeforeWait) != 0) {
        return;
    }
    const SignalActions previous = installRestoringHandlers();

    termios singleKey = settingsBeforeWait;
    singleKey.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    singleKey.c_cc[VMIN] = 1;
    singleKey.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &singleKey) == 0) {
        // One read takes all the bytes of one key, an arrow's escape sequence included, so
        // none of them is left behind for the shell. End of input or a hang-up returns too.
        std::array<char, 32> key{};
        while (read(STDIN_FILENO, key.data(), key.size()) < 0 && errno == EINTR) {
        }
        tcsetattr(STDIN_FILENO, TCSANOW, &settingsBeforeWait);
    }
    restoreHandlers(previous);
}

int runPause() {
    std::cout << "Premere un tasto per continuare . . . " << std::flush;
    waitForKeyPress();
    std::cout << std::endl;
    return 0;
}

}  // namespace

int runHostCommand(const char* command) {
    if (std::strcmp(command, "PAUSE") == 0) {
        return runPause();
    }
    return commandNotFound;
}
