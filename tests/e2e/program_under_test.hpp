// The program the end-to-end tests start, and running it with piped standard streams.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ProgramUnderTest {
    // The command line: a loader such as wine64 may stand before the executable.
    std::vector<std::string> command;
    // A Windows build writes CRLF line ends, and its pause prompt is the command
    // interpreter's own text rather than the program's.
    bool windowsBuild = false;
};

// What the test runner was told to start: "[--windows] COMMAND..." after GoogleTest's own
// options, or else the executable built beside the tests.
const ProgramUnderTest& programUnderTest();

// Sets programUnderTest() from the arguments that GoogleTest left over, and leaves out the
// suites that speak of the other kind of program: "Posix" (a POSIX program's file size limit
// and deaths by signal) for a Windows build, "WindowsConsole" (cmd.exe's PAUSE) for any other.
void setProgramUnderTest(int argc, char** argv);

// The command as the null-terminated argument list that exec and spawn take; it points into
// command, which must outlive it.
std::vector<char*> argvOf(const std::vector<std::string>& command);

struct FinishedRun {
    std::string out;
    std::string err;
    bool exited = false;  // false: killed by a signal or by the time limit
    int exitStatus = -1;
    int signal = 0;       // the signal that ended it, if one did
};

// Where a run's standard output goes: a pipe the test reads, a device that is always full,
// nowhere (the descriptor closed), a pipe whose reader has gone, or a new file that may grow
// only to fileSizeLimit bytes (the run's file size limit, with SIGXFSZ ignored, so that a
// longer write fails with EFBIG).
enum class StandardOutput { pipe, fullDevice, closed, readerGone, sizeLimitedFile };

struct RunSettings {
    StandardOutput output = StandardOutput::pipe;
    std::size_t fileSizeLimit = 0;  // for sizeLimitedFile
    // SIGPIPE and SIGXFSZ ignored, so that a write they would end fails instead; else the
    // program starts with their defaults, as from a shell.
    bool writeSignalsIgnored = false;
    // When set, standard input is held open once the input is written, until this returns
    // true given what the program has written so far; then inputAfterHold is written and the
    // input closed.
    std::function<bool(const FinishedRun&)> holdInputUntil;
    std::string inputAfterHold;
};

// Starts command with input on a pipe as its standard input (closed once written), and
// collects its standard output (when it goes to a pipe) and error until it ends. The run ends
// with the process, not with the pipes: a helper it leaves behind (Wine's services, say) may
// keep them open. A run still going after timeoutSeconds is killed. The program gets this
// process's environment without preloaded libraries, whose own files could take a standard
// descriptor the run leaves closed.
FinishedRun runWithPipes(const std::vector<std::string>& command, const std::string& input,
                         int timeoutSeconds, const RunSettings& settings = {});
