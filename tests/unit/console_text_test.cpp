// The page's console without C++ streams: its writer against std::ostream, and the whole dialogue
// on it against the dialogue on the standard streams, for every row of the shared table and for
// writes that fail. (Its reads are compared with the stream's by reads_differential.)
#include "console_text.hpp"
#include "dialogue.hpp"

#include "dialogue_cases.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

namespace {

// Hands over the text a line at a time, as the page's console does.
class LineSource final : public ByteSource {
public:
    explicit LineSource(std::string text) : text_(std::move(text)) {}
    std::size_t read(char* buffer, std::size_t capacity) override {
        const std::size_t lineEnd = text_.find('\n', at_);
        std::size_t size = (lineEnd == std::string::npos ? text_.size() : lineEnd + 1) - at_;
        size = std::min(size, capacity);
        text_.copy(buffer, size, at_);
        at_ += size;
        return size;
    }

private:
    std::string text_;
    std::size_t at_ = 0;
};

// Takes a given number of bytes, then refuses every write with the given errno; records each
// write it was given.
class LimitedSink final : public ByteSink {
public:
    explicit LimitedSink(std::size_t capacity = std::string::npos, int failureErrno = 0)
        : capacity_(capacity), errno_(failureErrno) {}
    bool write(const char* bytes, std::size_t count) override {
        ++writes_;
        if (written_.size() + count > capacity_) {
            errno = errno_;
            return false;
        }
        written_.append(bytes, count);
        return true;
    }
    const std::string& written() const { return written_; }
    int writes() const { return writes_; }

private:
    std::size_t capacity_;
    int errno_;
    std::string written_;
    int writes_ = 0;
};

TEST(TextWriter, WritesNumbersAndTextAsAStreamDoes) {
    LimitedSink sink;
    TextWriter writer(sink);
    std::ostringstream stream;
    const auto both = [&](const auto& piece) {
        writer << piece;
        stream << piece;
    };
    for (const int value : {std::numeric_limits<int>::min(), -1, 0, 7, 42, std::numeric_limits<int>::max()}) {
        both(value);
        both(' ');
    }
    for (const std::uint64_t value : {std::uint64_t{0}, std::uint64_t{10}, std::numeric_limits<std::uint64_t>::max()}) {
        both(value);
        both("; ");
    }
    both(SignedMagnitude{true, std::uint64_t{1} << 63});
    EXPECT_EQ(sink.writes(), 0) << "a write before flush()";
    writer.flush();
    EXPECT_TRUE(writer);
    EXPECT_EQ(sink.written(), stream.str());
}

TEST(TextWriter, TextLongerThanItsBufferArrivesWholeAndInOrder) {
    LimitedSink sink;
    TextWriter writer(sink);
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += static_cast<char>('a' + i % 26);
    }
    writer << text.c_str() << '!';
    writer.flush();
    EXPECT_EQ(sink.written(), text + "!");
}

TEST(TextWriter, AFailedWriteFailsItWithTheSinksReasonAndEndsItsWrites) {
    LimitedSink sink(0, ENOSPC);
    TextWriter writer(sink);
    errno = 0;
    writer << "title\n";
    writer.flush();
    EXPECT_FALSE(writer);
    EXPECT_TRUE(!writer);
    EXPECT_EQ(errno, ENOSPC);
    writer << "more";
    writer.flush();
    EXPECT_EQ(sink.writes(), 1) << "a failed writer wrote again";
}

class DialogueOnThePagesConsole : public testing::TestWithParam<DialogueCase> {};

TEST_P(DialogueOnThePagesConsole, WritesWhatItWritesOnTheStandardStreams) {
    LineSource source(GetParam().input);
    TextReader in(source);
    LimitedSink sink;
    TextWriter out(sink);
    EXPECT_EQ(runDialogue(in, out), 0);
    EXPECT_EQ(sink.written(), dialogueWithResult(GetParam().result));
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogueOnThePagesConsole, testing::ValuesIn(dialogueCases), DialogueCaseName());

// A write that fails is reported as on the standard streams: the sink's reason, or EIO when it
// gave none; the report itself is the same line.
TEST(DialogueOnThePagesConsole, ReportsTheFirstFailedWrite) {
    for (const int failureErrno : {ENOSPC, 0}) {
        LineSource source("1 2\n1 3\n");
        TextReader in(source);
        LimitedSink sink(10, failureErrno);
        TextWriter out(sink);
        errno = ERANGE;
        EXPECT_EQ(runDialogue(in, out), failureErrno == 0 ? EIO : failureErrno);
        EXPECT_EQ(sink.written(), "");
    }
    LimitedSink errors;
    TextWriter err(errors);
    std::ostringstream expected;
    reportUnwrittenResult(err, ENOSPC);
    reportUnwrittenResult(err, ERANGE);
    reportUnwrittenResult(expected, ENOSPC);
    reportUnwrittenResult(expected, ERANGE);
    EXPECT_EQ(errors.written(), expected.str());
}

}  // namespace
