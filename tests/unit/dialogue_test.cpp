// The dialogue's account of its own writes: a write that fails is a failure, with the
// system's reason when there is one.
#include "dialogue.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <sstream>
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

struct FailedWrite {
    const char* name;
    std::size_t capacity;  // where the output fails: in the title, a prompt, the result
    int failureErrno;
    int reported;
};

void PrintTo(const FailedWrite& failure, std::ostream* os) { *os << failure.name; }

class DialogueWrites : public testing::TestWithParam<FailedWrite> {};

TEST_P(DialogueWrites, ReportTheFirstFailure) {
    const FailedWrite& c = GetParam();
    FailingOutput output(c.capacity, c.failureErrno);
    std::ostream out(&output);
    std::istringstream in("1 2\n1 3\n");
    errno = 0;
    EXPECT_EQ(runDialogue(in, out), c.reported);
    EXPECT_EQ(output.written().size(), c.capacity);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DialogueWrites,
    testing::Values(FailedWrite{"in_the_title_with_a_reason", 10, ENOSPC, ENOSPC},
                    FailedWrite{"in_the_result_with_a_reason", 125, EFBIG, EFBIG},
                    FailedWrite{"in_the_title_without_a_reason", 10, 0, EIO},
                    FailedWrite{"in_the_result_without_a_reason", 125, 0, EIO},
                    FailedWrite{"at_the_empty_line_without_a_reason", 163, 0, EIO}),
    [](const testing::TestParamInfo<FailedWrite>& failure) { return std::string(failure.param.name); });

TEST(DialogueWrites, AllWrittenIsZero) {
    std::ostringstream out;
    std::istringstream in("1 2\n1 3\n");
    EXPECT_EQ(runDialogue(in, out), 0);
    EXPECT_EQ(out.str().substr(out.str().size() - 5), "5/6\n\n");
}

}  // namespace
