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

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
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

// How the program sits at the terminal.
enum class Seat {
    controllingTerminal,     // standard streams on it, as a session's controlling terminal
    outputElsewhere,         // the same, but standard output goes to /dev/null
    notControllingTerminal,  // standard streams on it, in a session without a terminal
    orphanedBackgroundJob,   // a background job whose parent has gone: no shell takes it back
};

// The program on the slave side of a fresh pseudo-terminal. The test keeps its own descriptor
// of the slave, to read the terminal's settings after the program has ended and to see what
// input it left behind.
class TerminalSession {
public:
    explicit TerminalSession(const std::vector<std::string>& command,
                             Seat seat = Seat::controllingTerminal) {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        std::vector<char*> argv = argvOf(command);
        if (seat == Seat::orphanedBackgroundJob) {
            startOrphanedBackgroundJob(argv);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(master_);
            if (seat == Seat::notControllingTerminal) {
                // A new session has no controlling terminal, and a duplicated descriptor
                // does not make the terminal one.
                setsid();
                for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
                    dup2(slave_, fd);
                }
            } else if (login_tty(dup(slave_)) != 0) {
                _exit(126);
            }
            if (seat == Seat::outputElsewhere) {
                dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
            }
            close(slave_);
            exec(argv);
        }
    }

    ~TerminalSession() {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
        if (sessionLeader_ > 0) {
            kill(sessionLeader_, SIGKILL);
            waitpid(sessionLeader_, nullptr, 0);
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
    [[noreturn]] static void exec(std::vector<char*>& argv) {
        // The signals sent below include some that dump core; no core file is wanted.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        execvp(argv[0], argv.data());
        _exit(127);
    }

    // A session leader keeps the terminal, with itself in the foreground. Its child starts the
    // program in a process group of its own, a background job, and exits; the program, now the
    // test's child (this process is made a subreaper), is in a group whose parent has gone: an
    // orphaned job. The program starts only once it has been handed over.
    void startOrphanedBackgroundJob(std::vector<char*>& argv) {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        int programPid[2];
        if (pipe(programPid) != 0) {
            throw std::runtime_error("pipe failed");
        }
        sessionLeader_ = fork();
        if (sessionLeader_ == 0) {
            close(master_);
            if (login_tty(dup(slave_)) != 0) {
                _exit(126);
            }
            const pid_t parentOfJob = fork();
            if (parentOfJob == 0) {
                const pid_t parent = getpid();
                const pid_t program = fork();
                if (program == 0) {
                    setpgid(0, 0);
                    while (getppid() == parent) {
                        usleep(1000);
                    }
                    exec(argv);
                }
                static_cast<void>(write(programPid[1], &program, sizeof program));
                _exit(0);
            }
            waitpid(parentOfJob, nullptr, 0);
            for (;;) {
                pause();
            }
        }
        close(programPid[1]);
        if (read(programPid[0], &pid_, sizeof pid_) != static_cast<ssize_t>(sizeof pid_)) {
            throw std::runtime_error("the orphaned job did not start");
        }
        close(programPid[0]);
    }

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    pid_t sessionLeader_ = -1;
    int status_ = 0;
    bool ended_ = false;
    std::string screen_;
};

const std::string kTitleAndFirstPrompt =
    "Programma che legge la somma di due frazioni.\r\nLeggi la prima frazione (num den):  ";
const std::string kPausePrompt = SOMMA_PAUSE_PROMPT;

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

std::size_t timesShown(const std::string& screen, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) {
        ++count;
    }
    return count;
}

struct WaitEnding {
    const char* name;
    std::vector<std::string> keys;  // typed 5 ms apart
    int signal;                     // the signal that ends the program, or 0 for exit status 0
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

    for (const std::string& keys : ending.keys) {
        session.type(keys);
        std::this_thread::sleep_for(milliseconds(5));
    }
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

// A paste longer than one read of the key, with a command line in it that must not reach the
// shell; and Ctrl-C pressed just after the key, while the rest of its burst is awaited.
INSTANTIATE_TEST_SUITE_P(
    Endings, PauseOnTerminal,
    testing::Values(WaitEnding{"a_letter", {"x"}, 0}, WaitEnding{"an_arrow_key", {"\x1b[A"}, 0},
                    WaitEnding{"a_long_paste", {"x" + std::string(100, 'b') + "\recho LEAK\r"}, 0},
                    WaitEnding{"end_of_input", {"\x04"}, 0},
                    WaitEnding{"ctrl_c", {"\x03"}, SIGINT},
                    WaitEnding{"ctrl_backslash", {"\x1c"}, SIGQUIT},
                    WaitEnding{"a_key_then_ctrl_c", {"x", "\x03"}, SIGINT}),
    [](const testing::TestParamInfo<WaitEnding>& caseInfo) { return std::string(caseInfo.param.name); });

// Every signal whose default action ends a process, sent while the program waits for its key:
// each must end it by that same signal, with the terminal given back first. The list is the
// kernel's, written out here rather than taken from the program; SIGKILL cannot be caught, and
// the C library keeps 32 and 33 for itself.
std::vector<int> endingSignals() {
    std::vector<int> signals{SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,
                             SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM,
                             SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,
                             SIGSYS};
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        signals.push_back(signal);
    }
    return signals;
}

// How the program ends by the signal: AddressSanitizer, when the program has it, answers a
// fault signal with its report and an abort, after the wait has given the terminal back.
int expectedEnding(int signal) {
    const bool claimedBySanitizer = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE;
    return SOMMA_PROGRAM_SANITIZED && claimedBySanitizer ? SIGABRT : signal;
}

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
    EXPECT_EQ(WTERMSIG(session.status()), expectedEnding(signal));
    EXPECT_TRUE(session.lineModeAndEcho()) << "echo and line mode were not given back";
    EXPECT_EQ(session.nextLineRead(), "z\n");
}

INSTANTIATE_TEST_SUITE_P(KillingSignals, SignalDuringPause, testing::ValuesIn(endingSignals()),
                         [](const testing::TestParamInfo<int>& signalInfo) {
                             const int signal = signalInfo.param;
                             return signal >= SIGRTMIN ? "RTMIN_" + std::to_string(signal - SIGRTMIN)
                                                       : std::string(sigabbrev_np(signal));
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

// A continue that follows no stop changes nothing: the prompt is not written again, and the
// terminal is not taken again, which would drop a key typed just then.
TEST(PauseOnTerminal, ContinueWithoutAStopChangesNothing) {
    TerminalSession session(programUnderTest().command);
    typeFractionsUpToThePause(session);
    if (HasFatalFailure()) {
        return;
    }
    session.sendSignal(SIGCONT);
    std::this_thread::sleep_for(milliseconds(100));
    session.sendSignal(SIGCONT);
    session.type("x");
    ASSERT_TRUE(session.waitForEnd()) << "the key typed after a continue was lost";
    EXPECT_TRUE(WIFEXITED(session.status()) && WEXITSTATUS(session.status()) == 0);
    EXPECT_TRUE(session.waitForScreen(kPausePrompt + "\r\n")) << "the pause did not end its line";
    EXPECT_EQ(timesShown(session.screen(), kPausePrompt), 1u) << session.screen();
    EXPECT_TRUE(session.lineModeAndEcho());
}

// A key typed after the burst's quiet interval (as a held key's repeats are) is not part of the
// burst: like any program's unread input, it is left for whatever reads the terminal next.
TEST(PauseOnTerminal, KeyAfterTheBurstIsLeftForTheNextReader) {
    TerminalSession session(programUnderTest().command);
    typeFractionsUpToThePause(session);
    if (HasFatalFailure()) {
        return;
    }
    session.type("x");
    std::this_thread::sleep_for(milliseconds(100));
    session.type("y");
    ASSERT_TRUE(session.waitForEnd());
    EXPECT_EQ(session.nextLineRead(), "yz\n");
}

// Where nobody can see the result, or the keys do not reach the program, there is no wait: the
// prompt is written, and the program ends by itself with the terminal untouched.
struct UnseenSeat {
    const char* name;
    Seat seat;
    bool promptOnTerminal;
};

void PrintTo(const UnseenSeat& seat, std::ostream* os) { *os << seat.name; }

class NoWait : public testing::TestWithParam<UnseenSeat> {};

TEST_P(NoWait, WritesThePromptAndEndsByItself) {
    TerminalSession session(programUnderTest().command, GetParam().seat);
    session.type("1 2 1 3\r");
    ASSERT_TRUE(session.waitForEnd()) << "the program waited: " << session.screen();
    EXPECT_TRUE(WIFEXITED(session.status()) && WEXITSTATUS(session.status()) == 0);
    if (GetParam().promptOnTerminal) {
        EXPECT_TRUE(session.waitForScreen(kPausePrompt + "\r\n")) << session.screen();
    }
    EXPECT_TRUE(session.lineModeAndEcho());
}

INSTANTIATE_TEST_SUITE_P(
    Seats, NoWait,
    testing::Values(UnseenSeat{"output_not_on_the_terminal", Seat::outputElsewhere, false},
                    UnseenSeat{"not_the_controlling_terminal", Seat::notControllingTerminal, true}),
    [](const testing::TestParamInfo<UnseenSeat>& seatInfo) { return std::string(seatInfo.param.name); });

// An orphaned background job cannot be stopped to wait for the terminal, and no shell will
// bring it to the foreground: its wait ends at once, as a read of the terminal would fail.
TEST(PauseOnTerminal, OrphanedBackgroundJobDoesNotWait) {
    TerminalSession session(programUnderTest().command, Seat::orphanedBackgroundJob);
    ASSERT_TRUE(session.waitForEnd()) << "the orphaned job is still waiting";
    EXPECT_TRUE(WIFEXITED(session.status()) && WEXITSTATUS(session.status()) == 0);
    EXPECT_TRUE(session.waitForScreen(kPausePrompt + "\r\n")) << session.screen();
    EXPECT_TRUE(session.lineModeAndEcho());
}

}  // namespace
