#include "program_under_test.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

ProgramUnderTest program{{SOMMA_FRAZIONI_COMMAND}, false};

// A pipe whose ends are closed on exec, so that only the descriptors handed to the program
// reach it.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
        read = fds[0];
        write = fds[1];
    }
};

void closeIfOpen(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Appends what fd holds now to sink; closes fd at end of file.
void readAvailable(int& fd, std::string& sink) {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        sink.append(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    if (n == 0 || errno != EAGAIN) {
        closeIfOpen(fd);
    }
}

// A name for a file that does not exist yet, removed with the object.
struct TemporaryFile {
    // In the build tree, which whoever builds may write; /tmp may not be theirs.
    std::string name = std::string(SOMMA_SCRATCH_FOLDER) + "/somma-output-" + std::to_string(getpid()) + "-" +
                       std::to_string(++count);
    static inline int count = 0;
    TemporaryFile() = default;
    ~TemporaryFile() { unlink(name.c_str()); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
};

}  // namespace

std::vector<char*> argvOf(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

const ProgramUnderTest& programUnderTest() { return program; }

void setProgramUnderTest(int argc, char** argv) {
    int first = 1;
    if (first < argc && std::strcmp(argv[first], "--windows") == 0) {
        program.windowsBuild = true;
        ++first;
    }
    if (first < argc) {
        program.command.assign(argv + first, argv + argc);
    }
    const std::string otherKind = program.windowsBuild ? "Posix/*" : "WindowsConsole.*";
    const std::string filter = GTEST_FLAG_GET(filter);
    GTEST_FLAG_SET(filter, filter + (filter.find('-') == std::string::npos ? "-" : ":") + otherKind);
}

FinishedRun runWithPipes(const std::vector<std::string>& command, const std::string& input,
                         int timeoutSeconds, const RunSettings& settings) {
    Pipe in, out, err;
    std::optional<TemporaryFile> outputFile;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    switch (settings.output) {
    case StandardOutput::pipe:
    case StandardOutput::readerGone:
        posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
        break;
    case StandardOutput::fullDevice:
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
        break;
    case StandardOutput::closed:
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
        break;
    case StandardOutput::sizeLimitedFile:
        outputFile.emplace();
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile->name.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        break;
    }
    if (settings.output == StandardOutput::readerGone) {
        closeIfOpen(out.read);
    }
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);

    // This process ignores SIGPIPE (below); the program gets the default unless told otherwise.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    if (!settings.writeSignalsIgnored) {
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGXFSZ);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    // The program inherits the limit; this process writes no file
    // while the limit is lowered, and only its soft limit changes, so it can be restored.
    rlimit fileSizeBefore{};
    if (outputFile) {
        getrlimit(RLIMIT_FSIZE, &fileSizeBefore);
        const rlimit fileSize{static_cast<rlim_t>(settings.fileSizeLimit), fileSizeBefore.rlim_max};
        setrlimit(RLIMIT_FSIZE, &fileSize);
    }
    // Ignored here, so that the program inherits them ignored when the settings say so.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    std::vector<char*> argv = argvOf(command);
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "LD_PRELOAD=", 11) != 0) {
            environment.push_back(*variable);
        }
    }
    environment.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environment.data());
    if (outputFile) {
        setrlimit(RLIMIT_FSIZE, &fileSizeBefore);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    closeIfOpen(in.read);
    closeIfOpen(out.write);
    closeIfOpen(err.write);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + command[0]);
    }
    for (int fd : {in.write, out.read, err.read}) {
        if (fd >= 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    }

    // The program may stop reading early: input is fed only while the pipe takes it, outputs
    // are drained meanwhile, and a write to a closed pipe must not end the test.
    FinishedRun run;
    std::string toWrite = input;
    std::size_t written = 0;
    bool holding = static_cast<bool>(settings.holdInputUntil);
    if (toWrite.empty() && !holding) {
        closeIfOpen(in.write);
    }
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (!ended) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
        }
        if (holding && written == toWrite.size() && settings.holdInputUntil(run)) {
            holding = false;
            toWrite += settings.inputAfterHold;
        }
        const bool inputPending = written < toWrite.size() || !holding;
        pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {inputPending ? in.write : -1, POLLOUT, 0}};
        poll(fds, 3, 20);
        if (in.write >= 0 && inputPending && fds[2].revents != 0) {
            const ssize_t n = write(in.write, toWrite.data() + written, toWrite.size() - written);
            written += n > 0 ? static_cast<std::size_t>(n) : 0;
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || (written == toWrite.size() && !holding)) {
                closeIfOpen(in.write);
            }
        }
        // Once the process has ended, its whole output is in the pipes: one more read takes it.
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (out.read >= 0) {
            readAvailable(out.read, run.out);
        }
        if (err.read >= 0) {
            readAvailable(err.read, run.err);
        }
    }
    closeIfOpen(in.write);
    closeIfOpen(out.read);
    closeIfOpen(err.read);
    run.exited = WIFEXITED(status);
    run.exitStatus = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}

// The end-to-end suites' entry: GoogleTest takes its options, the rest names the program.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    setProgramUnderTest(argc, argv);
    return RUN_ALL_TESTS();
}
