#include "console_text.hpp"

#include <cstring>
#include <limits>

namespace {

// The C locale's white space, as the stream's extraction skips it.
bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

int TextReader::peek() {
    if (next_ == end_) {
        if (atEnd_) {
            return -1;
        }
        const std::size_t count = source_.read(buffer_, sizeof buffer_);
        if (count == 0) {
            atEnd_ = true;
            return -1;
        }
        next_ = 0;
        end_ = count;
    }
    return static_cast<unsigned char>(buffer_[next_]);
}

void TextReader::take() {
    ++next_;
    ++taken_;
}

TextReader& TextReader::operator>>(std::int32_t& value) {
    // Once failed, nothing more is read. (At the end, the white space below finds the end.)
    if (failed_) {
        return *this;
    }
    int c = peek();
    while (isSpace(c)) {
        take();
        c = peek();
    }
    if (c == -1) {
        failed_ = true;
        return *this;
    }
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        take();
        c = peek();
    }
    // The largest magnitude of the sign read: 2^31 below zero, 2^31 - 1 above. The magnitude
    // stops growing once past it, so it is at most 10 × 2^31 + 9 and never wraps; every digit
    // is still taken.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : std::numeric_limits<std::int32_t>::max();
    std::uint64_t magnitude = 0;
    bool anyDigit = false;
    while (isDigit(c)) {
        anyDigit = true;
        if (magnitude <= limit) {
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        }
        take();
        c = peek();
    }
    if (!anyDigit) {
        value = 0;
        failed_ = true;
    } else if (magnitude > limit) {
        value = negative ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
        failed_ = true;
    } else {
        // Within the limit, the signed value fits: -2^31 is formed in 64 bits first.
        const auto wide = static_cast<std::int64_t>(magnitude);
        value = static_cast<std::int32_t>(negative ? -wide : wide);
    }
    return *this;
}

void TextWriter::put(const char* bytes, std::size_t count) {
    while (count > 0 && !failed_) {
        if (used_ == sizeof buffer_) {
            flush();
            continue;
        }
        const std::size_t room = sizeof buffer_ - used_;
        const std::size_t piece = count < room ? count : room;
        std::memcpy(buffer_ + used_, bytes, piece);
        used_ += piece;
        bytes += piece;
        count -= piece;
    }
}

void TextWriter::putDecimal(bool negative, std::uint64_t magnitude) {
    // 20 digits hold 2^64 - 1, and one more the sign.
    char text[21];
    std::size_t start = sizeof text;
    do {
        text[--start] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) {
        text[--start] = '-';
    }
    put(text + start, sizeof text - start);
}

TextWriter& TextWriter::operator<<(const char* text) {
    put(text, std::strlen(text));
    return *this;
}

TextWriter& TextWriter::operator<<(char c) {
    put(&c, 1);
    return *this;
}

TextWriter& TextWriter::operator<<(int value) {
    // Widened first, so that the magnitude of the most negative int is formed without overflow.
    const long long wide = value;
    putDecimal(wide < 0, static_cast<std::uint64_t>(wide < 0 ? -wide : wide));
    return *this;
}

TextWriter& TextWriter::operator<<(std::uint64_t value) {
    putDecimal(false, value);
    return *this;
}

TextWriter& TextWriter::flush() {
    if (!failed_ && used_ > 0 && !sink_.write(buffer_, used_)) {
        failed_ = true;
    }
    used_ = 0;
    return *this;
}
