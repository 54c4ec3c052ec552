// The console's text without C++ streams: integers read from the console's bytes, and text
// written to them, for a host where the stream library would outweigh the whole program (the
// page). The reader reads as formatted extraction of std::int32_t from a std::istream does in
// the C locale, and the writer fails as a std::ostream fails, so the dialogue is the same on
// either.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the reader's bytes come from: at most capacity bytes into buffer, as many as there are
// now (a console hands over a line at a time), at least one; 0 at the end of input, or when
// the input cannot be read.
class ByteSource {
public:
    virtual std::size_t read(char* buffer, std::size_t capacity) = 0;

protected:
    ~ByteSource() = default;
};

// Where the writer's bytes go: all count bytes, or false with errno set to the reason.
class ByteSink {
public:
    virtual bool write(const char* bytes, std::size_t count) = 0;

protected:
    ~ByteSink() = default;
};

// Reads integers from a ByteSource as `std::istream >> std::int32_t` reads them in the C
// locale, with the stream's state as two flags:
// - A read on a reader that has failed or reached the end takes nothing, fails, and leaves the
//   value as it was.
// - Otherwise it skips white space (the six bytes " \t\n\v\f\r"); reaching the end there sets
//   the end, fails, and leaves the value as it was.
// - Then an optional '+' or '-', then decimal digits, as many as follow. Without a digit the
//   value is 0 and the read fails; past the 32-bit range it is the nearest limit, and the read
//   fails. Everything up to the first byte that is not part of the number is taken, that byte
//   is not; reaching the end of input on the way sets the end (the value stands).
// Once the source has said end of input, the reader never asks it again: a console would wait
// for the person once more.
class TextReader {
public:
    explicit TextReader(ByteSource& source) : source_(source) {}

    TextReader& operator>>(std::int32_t& value);

    // As a stream's fail() and eof(): whether a read found no number, or the end of input.
    bool fail() const { return failed_; }
    bool eof() const { return atEnd_; }

    // How many bytes the reads have taken from the input: the position a stream would report.
    std::size_t bytesTaken() const { return taken_; }

private:
    // The next byte as an unsigned value, or -1 at the end of input; it stays next until taken.
    int peek();
    void take();

    ByteSource& source_;
    char buffer_[256];
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    std::size_t taken_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
};

// Writes text to a ByteSink, as a std::ostream whose buffer goes out on flush():
// - The pieces wait in the writer until flush(), or until they fill its buffer.
// - A write the sink refuses fails the writer, with errno the sink's reason; the writer then
//   writes nothing more, and drops what it held.
class TextWriter {
public:
    explicit TextWriter(ByteSink& sink) : sink_(sink) {}

    TextWriter& operator<<(const char* text);
    TextWriter& operator<<(char c);
    TextWriter& operator<<(int value);
    TextWriter& operator<<(std::uint64_t value);

    TextWriter& flush();

    explicit operator bool() const { return !failed_; }
    bool operator!() const { return failed_; }

private:
    void put(const char* bytes, std::size_t count);
    void putDecimal(bool negative, std::uint64_t magnitude);

    ByteSink& sink_;
    char buffer_[256];
    std::size_t used_ = 0;
    bool failed_ = false;
};
