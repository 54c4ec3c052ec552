#include "program_under_test.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::vector<std::string> command{SOMMA_FRAZIONI_EXECUTABLE};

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

}  // namespace

const std::vector<std::string>& programCommand() { return command; }

void setProgramCommand(int argc, char** argv) {
    if (argc > 1) {
        command.assign(argv + 1, argv + argc);
    }
}

FinishedRun runWithPipes(const std::vector<std::string>& cmd, const std::string& input,
                         int timeoutSeconds) {
    Pipe in, out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);

    std::vector<char*> argv;
    for (const std::string& word : cmd) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    closeIfOpen(in.read);
    closeIfOpen(out.write);
    closeIfOpen(err.write);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + cmd[0]);
    }

    // The program may stop reading early, so input is fed only while the pipe takes it and
    // both outputs are drained meanwhile; a write to a closed pipe must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    FinishedRun run;
    std::size_t written = 0;
    if (input.empty()) {
        closeIfOpen(in.write);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (out.read >= 0 || err.read >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}};
        if (poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        if (fds[2].revents != 0) {
            const ssize_t n = write(in.write, input.data() + written, input.size() - written);
            written += n > 0 ? static_cast<std::size_t>(n) : 0;
            if (n < 0 || written == input.size()) {
                closeIfOpen(in.write);
            }
        }
        int* sources[2] = {&out.read, &err.read};
        std::string* sinks[2] = {&run.out, &run.err};
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents != 0) {
                char buffer[4096];
                const ssize_t n = read(*sources[i], buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                } else {
                    closeIfOpen(*sources[i]);
                }
            }
        }
    }
    closeIfOpen(in.write);
    closeIfOpen(out.read);
    closeIfOpen(err.read);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exited = WIFEXITED(status);
    run.exitStatus = run.exited ? WEXITSTATUS(status) : -1;
    return run;
}
