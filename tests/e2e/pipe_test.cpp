// The real executable with piped standard input: what it writes must match byte for byte.
#include "dialogue_cases.hpp"
#include "program_under_test.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

// Names a case in test reports by its name rather than by its bytes.
void PrintTo(const DialogueCase& c, std::ostream* os) { *os << c.name; }

namespace {

// Without a terminal on standard input the program's own pause writes its prompt and goes on.
const std::string kPause = SOMMA_PAUSE_PROMPT "\n";

std::string withLfLineEnds(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

class PipedRun : public testing::TestWithParam<DialogueCase> {};

TEST_P(PipedRun, WritesTheWholeDialogueAndExitsWithZero) {
    const DialogueCase& c = GetParam();
    const ProgramUnderTest& program = programUnderTest();
    const FinishedRun run = runWithPipes(program.command, c.input, 60);
    const std::string dialogue = dialogueWithResult(c.result);
    if (program.windowsBuild) {
        // The interpreter's PAUSE writes a prompt of its own wording after the empty line.
        const std::string out = withLfLineEnds(run.out);
        ASSERT_EQ(out.substr(0, dialogue.size()), dialogue);
        EXPECT_GT(out.size(), dialogue.size()) << "no pause prompt after the result";
    } else {
        EXPECT_EQ(run.out, dialogue + kPause);
    }
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PipedRun, testing::ValuesIn(dialogueCases),
                         [](const testing::TestParamInfo<DialogueCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// A result that could not be written is a failure: the program says so on standard error, in
// one line with the system's reason, and exits with status 1 after its pause. The file case
// fails only at the result line: the title and both prompts (120 bytes) fit in its 130.
struct LostOutput {
    const char* name;
    StandardOutput output;
    int reason;  // the errno whose text the report gives
};

void PrintTo(const LostOutput& lost, std::ostream* os) { *os << lost.name; }

class UnwrittenResult : public testing::TestWithParam<LostOutput> {};

TEST_P(UnwrittenResult, IsReportedWithItsReasonAndStatusOne) {
    const ProgramUnderTest& program = programUnderTest();
    const FinishedRun run = runWithPipes(program.command, "1 2\n1 3\n", 60, GetParam().output);
    const std::string report = "Impossibile scrivere il risultato: ";
    const std::string err = withLfLineEnds(run.err);
    if (program.windowsBuild) {
        // The C runtime of Windows words its reasons in its own way.
        EXPECT_EQ(err.substr(0, report.size()), report) << err;
        EXPECT_GT(err.size(), report.size() + 1) << "no reason given";
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    } else {
        EXPECT_EQ(err, report + std::strerror(GetParam().reason) + "\n");
    }
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, UnwrittenResult,
    testing::Values(LostOutput{"full_device", StandardOutput::fullDevice, ENOSPC},
                    LostOutput{"closed", StandardOutput::closed, EBADF},
                    LostOutput{"file_of_130_bytes_at_most", StandardOutput::fileOf130BytesAtMost, EFBIG}),
    [](const testing::TestParamInfo<LostOutput>& lostInfo) { return std::string(lostInfo.param.name); });

}  // namespace

