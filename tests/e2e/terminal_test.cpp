// The real executable on a pseudo-terminal, for what only a terminal shows: prompts on the
// screen before input is awaited, and the final wait for one key press.
#include "program_under_test.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>

#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds kPatience{10000};

// Polls condition until it holds; false when it still does not after the patience.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = steady_clock::now() + kPatience;
    while (!condition()) {
        if (steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

// The program on the slave side of a fresh pseudo-terminal, as its controlling terminal.
// The test keeps its own descriptor of the slave, to read the terminal's settings after the
// program has ended and to see what input it left behind.
class TerminalSession {
public:
    explicit TerminalSession(const std::vector<std::string>& command) {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        std::vector<char*> argv = argvOf(command);
        pid_ = fork();
        if (pid_ == 0) {
            close(master_);
            const int slave = dup(slave_);
            if (login_tty(slave) != 0) {
                _exit(126);
            }
            close(slave_);
            // The signals sent below include some that dump core; no core file is wanted.
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }

    ~TerminalSession() {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
        if (master_ >= 0) {
            close(master_);
        }
        close(slave_);
    }

    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    void type(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Collects what the program shows until the screen holds text; false when it never does.
    bool waitForScreen(const std::string& text) {
        const auto deadline = steady_clock::now() + kPatience;
        while (screen_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
            pollfd fd{master_, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char buffer[1024];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                return false;
            }
            screen_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    const std::string& screen() const { return screen_; }

    termios settings() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }

    bool lineModeAndEcho() const {
        return (settings().c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
    }

    // Waits until the program has put the terminal into single-key mode.
    bool waitForKeyMode() const {
        return eventually([this] { return !lineModeAndEcho(); });
    }

    bool running() {
        if (ended_) {
            return false;
        }
        ended_ = waitpid(pid_, &status_, WNOHANG) == pid_;
        return !ended_;
    }

    // Waits for the program to end; false when it is still running after the patience.
    bool waitForEnd() {
        return eventually([this] { return !running(); });
    }

    int status() const { return status_; }

    void sendSignal(int signal) const { kill(pid_, signal); }

    // Closes the terminal's master side, as when a terminal window is closed.
    void hangUp() {
        close(master_);
        master_ = -1;
    }

    // What a program reading the terminal after this one would read of one typed line.
    std::string nextLineRead() {
        type("z\r");
        std::string line;
        const auto deadline = steady_clock::now() + kPatience;
        while (line.find('\n') == std::string::npos && steady_clock::now() < deadline) {
            pollfd fd{slave_, POLLIN, 0};
            if (poll(&fd, 1, 100) > 0) {
                char buffer[64];
                const ssize_t n = read(slave_, buffer, sizeof buffer);
                if (n > 0) {
                    line.append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
        return line;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
    std::string screen_;
};

const std::string kTitleAndFirstPrompt =
    "Programma che legge la somma di due frazioni.\r\nLeggi la prima frazione (num den):  ";
const std::string kPausePrompt = "Premere un tasto per continuare . . . ";

// Types one half and one third at the prompts and checks each step on the screen, up to the
// program waiting for the final key.
void typeFractionsUpToThePause(TerminalSession& session) {
    ASSERT_TRUE(session.waitForScreen(kTitleAndFirstPrompt)) << session.screen();
    EXPECT_EQ(session.screen(), kTitleAndFirstPrompt) << "the program wrote more before input";

    session.type("1 2\r");
    ASSERT_TRUE(session.waitForScreen("1 2\r\nLeggi la seconda frazione (num den):  "))
        << session.screen();

    session.type("1 3\r");
    ASSERT_TRUE(session.waitForScreen("1 3\r\nLa frazione risultato della somma e':  5/6\r\n\r\n" +
                                      kPausePrompt))
        << session.screen();
    ASSERT_TRUE(session.waitForKeyMode()) << "the program never waited for a single key";
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_TRUE(session.running()) << "the program did not wait for a key";
}

struct WaitEnding {
    const char* name;
    const char* keys;
    int signal;  // the signal that ends the program, or 0 for exit status 0
};

void PrintTo(const WaitEnding& ending, std::ostream* os) { *os << ending.name; }

class PauseOnTerminal : public testing::TestWithParam<WaitEnding> {};

TEST_P(PauseOnTerminal, EndsOnOneKeyAndGivesTheTerminalBack) {
    const WaitEnding& ending = GetParam();
    TerminalSession session(programUnderTest().command);
    typeFractionsUpToThePause(session);
    if (HasFatalFailure()) {
        return;
    }

    session.type(ending.keys);
    ASSERT_TRUE(session.waitForEnd()) << "still waiting after the key";
    if (ending.signal == 0) {
        ASSERT_TRUE(WIFEXITED(session.status()));
        EXPECT_EQ(WEXITSTATUS(session.status()), 0);
        // The key is not echoed; the pause ends its line.
        EXPECT_TRUE(session.waitForScreen(kPausePrompt + "\r\n"));
        EXPECT_EQ(session.screen().substr(session.screen().size() - kPausePrompt.size() - 2),
                  kPausePrompt + "\r\n");
    } else {
        ASSERT_TRUE(WIFSIGNALED(session.status()));
        EXPECT_EQ(WTERMSIG(session.status()), ending.signal);
    }
    EXPECT_TRUE(session.lineModeAndEcho()) << "echo and line mode were not given back";
    EXPECT_EQ(session.nextLineRead(), "z\n") << "the key left bytes behind for the next reader";
}

INSTANTIATE_TEST_SUITE_P(Endings, PauseOnTerminal,
                         testing::Values(WaitEnding{"a_letter", "x", 0},
                                         WaitEnding{"an_arrow_key", "\x1b[A", 0},
                                         WaitEnding{"end_of_input", "\x04", 0},
                                         WaitEnding{"ctrl_c", "\x03", SIGINT},
                                         WaitEnding{"ctrl_backslash", "\x1c", SIGQUIT}),
                         [](const testing::TestParamInfo<WaitEnding>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// Signals whose default action ends a process, sent while the program waits for its key: each
// must end it by that same signal, with the terminal given back first. Among the fault signals
// SIGILL and SIGTRAP stand for the rest: AddressSanitizer claims SIGSEGV, SIGBUS and SIGFPE.
class SignalDuringPause : public testing::TestWithParam<int> {};

TEST_P(SignalDuringPause, EndsTheProgramByItAndGivesTheTerminalBack) {
    const int signal = GetParam();
    TerminalSession session(programUnderTest().command);
    typeFractionsUpToThePause(session);
    if (HasFatalFailure()) {
        return;
    }
    session.sendSignal(signal);
    ASSERT_TRUE(session.waitForEnd()) << "still waiting after the signal";
    ASSERT_TRUE(WIFSIGNALED(session.status()));
    EXPECT_EQ(WTERMSIG(session.status()), signal);
    EXPECT_TRUE(session.lineModeAndEcho()) << "echo and line mode were not given back";
    EXPECT_EQ(session.nextLineRead(), "z\n");
}

INSTANTIATE_TEST_SUITE_P(
    KillingSignals, SignalDuringPause,
    testing::Values(SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                    SIGXFSZ, SIGPIPE, SIGPWR, SIGSYS, SIGILL, SIGTRAP, SIGABRT, SIGRTMIN,
                    SIGRTMAX),
    [](const testing::TestParamInfo<int>& signalInfo) {
        return std::string(sigabbrev_np(signalInfo.param) != nullptr
                               ? sigabbrev_np(signalInfo.param)
                               : "RT" + std::to_string(signalInfo.param - SIGRTMIN));
    });

TEST(PauseOnTerminal, HangUpEndsTheWait) {
    TerminalSession session(programUnderTest().command);
    typeFractionsUpToThePause(session);
    if (HasFatalFailure()) {
        return;
    }
    session.hangUp();
    EXPECT_TRUE(session.waitForEnd()) << "still waiting after the terminal went away";
}

}  // namespace

