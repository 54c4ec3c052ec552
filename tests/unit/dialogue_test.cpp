// The dialogue on given streams: every row of the shared table, the cheapest check of each; and
// its account of its own writes: a write that fails is a failure, reported with its reason in
// Italian.
#include "dialogue.hpp"

#include "console_texts.hpp"
#include "dialogue_cases.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace {

// An output that takes a given number of bytes, then fails every write, setting errno to the
// given value (0: a failure the system gives no reason for).
class FailingOutput : public std::streambuf {
public:
    FailingOutput(std::size_t capacity, int failureErrno) : capacity_(capacity), errno_(failureErrno) {}
    const std::string& written() const { return written_; }

protected:
    int_type overflow(int_type c) override {
        if (written_.size() >= capacity_) {
            errno = errno_;
            return traits_type::eof();
        }
        written_.push_back(traits_type::to_char_type(c));
        return c;
    }

private:
    std::size_t capacity_;
    int errno_;
    std::string written_;
};

// What a run typing one half and one third writes, and where in it a text begins.
const std::string kDialogue = dialogueWithResult("5/6");
std::size_t offsetOf(const std::string& text) {
    const std::size_t at = kDialogue.find(text);
    if (at == std::string::npos) {
        throw std::logic_error("the dialogue no longer holds \"" + text + "\"");
    }
    return at;
}

struct FailedWrite {
    const char* name;
    const char* failsAt;  // the output fails just before this text
    int failureErrno;
    int reported;
};

void PrintTo(const FailedWrite& failure, std::ostream* os) { *os << failure.name; }

class DialogueWrites : public testing::TestWithParam<FailedWrite> {};

TEST_P(DialogueWrites, ReportTheFirstFailure) {
    const FailedWrite& c = GetParam();
    const std::size_t capacity = offsetOf(c.failsAt);
    FailingOutput output(capacity, c.failureErrno);
    std::ostream out(&output);
    std::istringstream in("1 2\n1 3\n");
    errno = ERANGE;  // left by an earlier call: it must not be taken for the write's reason
    EXPECT_EQ(runDialogue(in, out), c.reported);
    EXPECT_EQ(output.written(), kDialogue.substr(0, capacity));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DialogueWrites,
    testing::Values(FailedWrite{"in_the_title_with_a_reason", "somma", ENOSPC, ENOSPC},
                    FailedWrite{"in_the_result_with_a_reason", "5/6", EFBIG, EFBIG},
                    FailedWrite{"in_the_title_without_a_reason", "somma", 0, EIO},
                    FailedWrite{"in_the_result_without_a_reason", "5/6", 0, EIO},
                    FailedWrite{"at_the_empty_line_without_a_reason", "\n\n", 0, EIO}),
    [](const testing::TestParamInfo<FailedWrite>& failure) { return std::string(failure.param.name); });

TEST(DialogueWrites, AllWrittenIsZero) {
    std::ostringstream out;
    std::istringstream in("1 2\n1 3\n");
    EXPECT_EQ(runDialogue(in, out), 0);
    EXPECT_EQ(out.str(), kDialogue);
}

// A stream with nowhere to write fails without the system saying why.
TEST(DialogueWrites, AStreamWithoutABufferIsAnInputOutputError) {
    std::ostream out(nullptr);
    std::istringstream in("1 2\n1 3\n");
    errno = ERANGE;
    EXPECT_EQ(runDialogue(in, out), EIO);
}

class DialogueRun : public testing::TestWithParam<DialogueCase> {};

TEST_P(DialogueRun, WritesTheWholeDialogue) {
    std::istringstream in(GetParam().input);
    std::ostringstream out;
    EXPECT_EQ(runDialogue(in, out), 0);
    EXPECT_EQ(out.str(), dialogueWithResult(GetParam().result));
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogueRun, testing::ValuesIn(dialogueCases), DialogueCaseName());

// The report is one line in Italian, whatever the error: the reasons the program meets in the
// end-to-end suites read as those expect, every reason it has words for reads as its own (not
// as another's, not as a number), and any other error is named by its number.
std::string reportFor(int error) {
    std::ostringstream err;
    reportUnwrittenResult(err, error);
    return err.str();
}

TEST(UnwrittenResultReport, GivesTheReasonInItalian) {
    const struct {
        int error;
        const char* reason;
    } met[] = {{ENOSPC, SOMMA_NO_SPACE_LEFT}, {EBADF, SOMMA_BAD_DESCRIPTOR}, {EFBIG, SOMMA_FILE_TOO_LARGE},
               {EPIPE, SOMMA_BROKEN_PIPE}};
    for (const auto& c : met) {
        EXPECT_EQ(reportFor(c.error), std::string(SOMMA_UNWRITTEN_RESULT) + c.reason + "\n");
    }
    std::set<std::string> reports;
    for (const auto& known : console_texts::writeErrorReasons) {
        const std::string report = reportFor(known.first);
        EXPECT_EQ(report, std::string(SOMMA_UNWRITTEN_RESULT) + known.second + "\n");
        EXPECT_EQ(report.find(SOMMA_OTHER_WRITE_ERROR), std::string::npos) << report;
        reports.insert(report);
    }
    EXPECT_EQ(reports.size(), std::size(console_texts::writeErrorReasons)) << "two errors read alike";
    EXPECT_EQ(reportFor(ERANGE), SOMMA_UNWRITTEN_RESULT SOMMA_OTHER_WRITE_ERROR + std::to_string(ERANGE) + "\n");
}

}  // namespace
