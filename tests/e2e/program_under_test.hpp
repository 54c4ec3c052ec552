// The program the end-to-end tests start, and running it with piped standard streams.
#pragma once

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

// Sets programUnderTest() from the arguments that GoogleTest left over.
void setProgramUnderTest(int argc, char** argv);

// The command as the null-terminated argument list that exec and spawn take; it points into
// command, which must outlive it.
std::vector<char*> argvOf(const std::vector<std::string>& command);

struct FinishedRun {
    std::string out;
    std::string err;
    bool exited = false;  // false: killed by a signal or by the time limit
    int exitStatus = -1;
};

// Where a run's standard output goes: a pipe the test reads, a device that is always full,
// nowhere (the descriptor closed), or a new file that may grow to 130 bytes only (the run's
// file size limit, with SIGXFSZ ignored, so that a longer write fails with EFBIG).
enum class StandardOutput { pipe, fullDevice, closed, fileOf130BytesAtMost };

// Starts command with input on a pipe as its standard input (closed once written), and
// collects its standard output (when it goes to a pipe) and error until it ends. The run ends with the process, not
// with the pipes: a helper it leaves behind (Wine's services, say) may keep them open. A run
// still going after timeoutSeconds is killed.
FinishedRun runWithPipes(const std::vector<std::string>& command, const std::string& input,
                         int timeoutSeconds, StandardOutput output = StandardOutput::pipe);
