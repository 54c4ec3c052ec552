// The command line that starts the program under test, and running it with piped streams.
#pragma once

#include <string>
#include <vector>

// The command the end-to-end tests start: the words given after the test runner's own
// options (a loader such as wine64 followed by the executable, say), or else the
// executable built beside the tests.
const std::vector<std::string>& programCommand();

// Sets programCommand() from the arguments that GoogleTest left over.
void setProgramCommand(int argc, char** argv);

struct FinishedRun {
    std::string out;
    std::string err;
    bool exited = false;  // false: killed by a signal or by the time limit
    int exitStatus = -1;
};

// Starts command with input on a pipe as its standard input (then closed) and collects its
// standard output and error until it ends. A run still going after timeoutSeconds is killed.
FinishedRun runWithPipes(const std::vector<std::string>& command, const std::string& input,
                         int timeoutSeconds);
