// The real executable with piped standard input: what it writes must match byte for byte.
#include "dialogue_cases.hpp"
#include "program_under_test.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ostream>
#include <string>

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

INSTANTIATE_TEST_SUITE_P(Cases, PipedRun, testing::ValuesIn(dialogueCases), DialogueCaseName());

// How a run whose output is lost ends. The program reports a dialogue it could not write on
// standard error, in one line with the reason, and exits with status 1 after its pause. A pause
// prompt it could not write is not reported. Writing into a pipe whose reader has gone, or past
// the file size limit, ends it by SIGPIPE or SIGXFSZ as it ends any program, unless the caller
// ignores those signals.
struct LostOutput {
    const char* name;
    StandardOutput output;
    const char* fullBefore;    // a size-limited file takes the dialogue up to this text
    bool writeSignalsIgnored;
    const char* reason;        // the reason reported, or nullptr for no report
    int exitStatus;            // or -1 for a run ended by signal
    int signal;
};

void PrintTo(const LostOutput& lost, std::ostream* os) { *os << lost.name; }

class UnwrittenOutput : public testing::TestWithParam<LostOutput> {};

TEST_P(UnwrittenOutput, EndsAsDocumented) {
    const LostOutput& c = GetParam();
    const ProgramUnderTest& program = programUnderTest();
    RunSettings settings;
    settings.output = c.output;
    settings.writeSignalsIgnored = c.writeSignalsIgnored;
    if (c.fullBefore != nullptr) {
        const std::string dialogue = dialogueWithResult("5/6");
        const std::size_t at = std::string(c.fullBefore).empty() ? dialogue.size() : dialogue.find(c.fullBefore);
        ASSERT_NE(at, std::string::npos) << "the dialogue no longer holds " << c.fullBefore;
        // A Windows program writes CRLF: one byte more for each line end before the limit.
        const auto lineEnds = std::count(dialogue.begin(), dialogue.begin() + static_cast<std::ptrdiff_t>(at), '\n');
        settings.fileSizeLimit = at + (program.windowsBuild ? static_cast<std::size_t>(lineEnds) : 0);
    }
    const FinishedRun run = runWithPipes(program.command, "1 2\n1 3\n", 60, settings);
    const std::string report = c.reason == nullptr ? "" : std::string(SOMMA_UNWRITTEN_RESULT) + c.reason + "\n";
    EXPECT_EQ(withLfLineEnds(run.err), report);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.signal, c.signal);
}

// Where a dialogue's output is lost, on every platform.
INSTANTIATE_TEST_SUITE_P(
    Outputs, UnwrittenOutput,
    testing::Values(
        LostOutput{"full_device", StandardOutput::fullDevice, nullptr, false, SOMMA_NO_SPACE_LEFT, 1, 0},
        LostOutput{"closed", StandardOutput::closed, nullptr, false, SOMMA_BAD_DESCRIPTOR, 1, 0},
        LostOutput{"file_full_before_the_pause_prompt", StandardOutput::sizeLimitedFile, "", true, nullptr, 0, 0}),
    [](const testing::TestParamInfo<LostOutput>& lostInfo) { return std::string(lostInfo.param.name); });

// The file size limit, and the signals a POSIX program meets when its writes go nowhere.
INSTANTIATE_TEST_SUITE_P(
    Posix, UnwrittenOutput,
    testing::Values(
        LostOutput{"file_full_before_the_result", StandardOutput::sizeLimitedFile, "5/6", true, SOMMA_FILE_TOO_LARGE, 1, 0},
        LostOutput{"reader_gone", StandardOutput::readerGone, nullptr, false, nullptr, -1, SIGPIPE},
        LostOutput{"reader_gone_sigpipe_ignored", StandardOutput::readerGone, nullptr, true, SOMMA_BROKEN_PIPE, 1, 0},
        LostOutput{"file_full_before_the_result_sigxfsz_default", StandardOutput::sizeLimitedFile, "5/6", false, nullptr, -1, SIGXFSZ}),
    [](const testing::TestParamInfo<LostOutput>& lostInfo) { return std::string(lostInfo.param.name); });

// On Windows a failed write still pauses, so that a console window shows the report: with its
// output closed and its input held open, the program has written the report and still waits;
// the key then ends it with status 1.
TEST(WindowsConsole, FailedWriteIsReportedBeforeThePause) {
    const std::string report = SOMMA_UNWRITTEN_RESULT SOMMA_BAD_DESCRIPTOR "\n";
    bool waitedWithTheReportShown = false;
    std::chrono::steady_clock::time_point reportSeen{};
    RunSettings settings;
    settings.output = StandardOutput::closed;
    settings.holdInputUntil = [&](const FinishedRun& soFar) {
        if (withLfLineEnds(soFar.err) != report) {
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (reportSeen == std::chrono::steady_clock::time_point{}) {
            reportSeen = now;
        }
        waitedWithTheReportShown = now - reportSeen > std::chrono::seconds(2);
        return waitedWithTheReportShown;
    };
    settings.inputAfterHold = "x\r\n";
    const FinishedRun run = runWithPipes(programUnderTest().command, "1 2\n1 3\n", 60, settings);
    EXPECT_TRUE(waitedWithTheReportShown) << "the program did not wait after its report: " << run.err;
    EXPECT_EQ(withLfLineEnds(run.err), report);
    EXPECT_EQ(run.exitStatus, 1);
}

}  // namespace
