#include "terminal_session.hpp"

#include "program_under_test.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// A field of /proc/PID/status, its value without the name and the blanks after it; empty
// once the process has gone.
std::string statusField(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name + ":", 0) == 0) {
            return line.substr(line.find_first_not_of(" \t", name.size() + 1));
        }
    }
    return "";
}

[[noreturn]] void exec(std::vector<char*>& argv) {
    // The signals the tests send include some that dump core; no core file is wanted.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    execvp(argv[0], argv.data());
    _exit(127);
}

}  // namespace

TerminalSession::TerminalSession(const std::vector<std::string>& command, Seat seat) {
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
            // A new session has no controlling terminal, and a duplicated descriptor does not
            // make the terminal one.
            setsid();
            for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
                dup2(slave_, fd);
            }
        } else if (login_tty(dup(slave_)) != 0) {
            _exit(126);
        }
        if (seat == Seat::nonBlockingInput) {
            fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        }
        if (seat == Seat::outputElsewhere) {
            dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
        }
        close(slave_);
        exec(argv);
    }
}

TerminalSession::~TerminalSession() {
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

void TerminalSession::type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

bool TerminalSession::waitForScreen(const std::string& text) {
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

termios TerminalSession::settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

bool TerminalSession::lineModeAndEcho() const {
    return (settings().c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

bool TerminalSession::waitForKeyMode() const {
    return eventually([this] { return !lineModeAndEcho(); });
}

bool TerminalSession::running() {
    if (ended_) {
        return false;
    }
    ended_ = waitpid(pid_, &status_, WNOHANG) == pid_;
    return !ended_;
}

bool TerminalSession::waitForEnd() {
    return eventually([this] { return !running(); });
}

void TerminalSession::sendSignal(int signal) const { kill(pid_, signal); }

void TerminalSession::hangUp() {
    close(master_);
    master_ = -1;
}

std::string TerminalSession::nextLineRead() {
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

int TerminalSession::inputQueued() const {
    int queued = 0;
    return ioctl(slave_, FIONREAD, &queued) == 0 ? queued : -1;
}

bool TerminalSession::signalPending(int signal) const {
    const auto mask = [this](const std::string& name) {
        const std::string field = statusField(pid_, name);
        return field.empty() ? 0ULL : std::stoull(field, nullptr, 16);
    };
    // Pending for the thread or for the whole process (a signal sent to the process group).
    const unsigned long long pending = mask("SigPnd") | mask("ShdPnd");
    return (pending >> (signal - 1) & 1U) != 0;
}

// A session leader keeps the terminal, with itself in the foreground. Its child starts the
// program in a process group of its own, a background job, and exits; the program, now the
// test's child (this process is made a subreaper), is in a group whose parent has gone: an
// orphaned job. The program starts only once it has been handed over.
void TerminalSession::startOrphanedBackgroundJob(std::vector<char*>& argv) {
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

namespace {

// The first letter of the state field of /proc/PID/stat ('t': stopped by its tracer), and the
// tracer's pid; '?' and 0 once the process has gone.
char stateOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
}

pid_t tracerOf(pid_t pid) {
    const std::string tracer = statusField(pid, "TracerPid");
    return tracer.empty() ? 0 : static_cast<pid_t>(std::stol(tracer));
}

}  // namespace

DelayedSystemCalls::DelayedSystemCalls(pid_t pid, const std::string& call, long number)
    : program_(pid), call_(call), number_(number) {
    int trace[2];
    if (pipe2(trace, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("no pipe for strace's trace");
    }
    const std::vector<std::string> command{"strace", "-qq", "-e", "signal=none", "-o", "/dev/fd/" + std::to_string(trace[1]),
                                           "-p", std::to_string(pid), "-e", "trace=" + call,
                                           "-e", "inject=" + call + ":delay_enter=1500000"};
    std::vector<char*> argv = argvOf(command);
    tracer_ = fork();
    if (tracer_ == 0) {
        fcntl(trace[1], F_SETFD, 0);  // strace writes its trace there
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(trace[1]);
    trace_ = trace[0];
    if (!eventually([this] { return tracerOf(program_) == tracer_; })) {
        throw std::runtime_error("strace did not attach to the program");
    }
}

DelayedSystemCalls::~DelayedSystemCalls() {
    kill(tracer_, SIGTERM);  // strace detaches and lets the held call go on
    waitpid(tracer_, nullptr, 0);
    close(trace_);
}

bool DelayedSystemCalls::waitUntilHeld() {
    return eventually([this] {
        for (char chunk[512];;) {
            const ssize_t n = read(trace_, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            traced_.append(chunk, static_cast<std::size_t>(n));
        }
        // strace writes a call's name and arguments as it holds the call at its start, and its
        // result once it has returned. Stopped in the call alone is not enough: strace stops
        // the program in the call it is waiting in when it attaches, and lets it go on at once.
        const std::size_t lineStart = traced_.rfind('\n');
        const std::string lastLine = traced_.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
        if (lastLine.rfind(call_ + "(", 0) != 0 || stateOf(program_) != 't') {
            return false;
        }
        std::ifstream syscall("/proc/" + std::to_string(program_) + "/syscall");
        long number = -1;
        return static_cast<bool>(syscall >> number) && number == number_;
    });
}
