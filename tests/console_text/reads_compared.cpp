/*
 * Runs TextReader and a std::istream over the same bytes and reports the first point where they
 * part. A Pieces cursor cuts the text. PieceSource serves those cuts to the reader and PieceBuffer
 * serves them to the stream, each from its own copy of the cursor. After each read,
 * differenceInReads puts both sides' state into a ReadState and stops at the first mismatch. The
 * text and the sizes are held by reference, so they must outlive both sides.
 */
#include "reads_compared.hpp"

#include "console_text.hpp"

#include <algorithm>
#include <cstdint>
#include <istream>
#include <sstream>
#include <streambuf>

namespace {

// The input's pieces, in order, whoever asks.
class Pieces {
public:
    Pieces(const std::string& text, const PieceSizes& sizes) : text_(text), sizes_(sizes) {}

    // The next piece, of at most capacity bytes, as its start and size; size 0 at the end.
    std::pair<const char*, std::size_t> next(std::size_t capacity) {
        // With sizes {2, 3}, seven bytes arrive as 2, 3 and 2, and then 0 for the end.
        std::size_t size = sizes_.empty() ? text_.size() : sizes_[std::min(call_, sizes_.size() - 1)];
        ++call_;
        // A listed size of 0 becomes 1, because an empty piece would read as the end of input.
        // Bytes cut off by capacity are not lost: at_ moves only past what is handed over.
        size = std::min({size == 0 ? std::size_t{1} : size, capacity, text_.size() - at_});
        const char* start = text_.data() + at_;
        at_ += size;
        return {start, size};
    }

private:
    const std::string& text_;
    const PieceSizes& sizes_;
    std::size_t call_ = 0;
    std::size_t at_ = 0;
};

class PieceSource final : public ByteSource {
public:
    explicit PieceSource(Pieces pieces) : pieces_(pieces) {}

    std::size_t read(char* buffer, std::size_t capacity) override {
        // Tested before saidEnd_ is updated below, so the read that first reports the end does not
        // count against the reader.
        if (saidEnd_) {
            askedAfterEnd_ = true;
        }
        const auto [start, size] = pieces_.next(capacity);
        std::copy(start, start + size, buffer);
        saidEnd_ = size == 0;
        return size;
    }

    bool askedAfterEnd() const { return askedAfterEnd_; }

private:
    Pieces pieces_;
    bool saidEnd_ = false;
    bool askedAfterEnd_ = false;
};

// A stream buffer that hands the stream the same pieces; its position counts what it handed
// over less what the stream has not taken yet.
class PieceBuffer final : public std::streambuf {
public:
    explicit PieceBuffer(Pieces pieces) : pieces_(pieces) {}

    // With 7 bytes handed over and 4 still unread, 3 are taken. Before the first piece both
    // pointers are null and the result is 0.
    std::size_t taken() const { return handedOver_ - static_cast<std::size_t>(egptr() - gptr()); }

protected:
    int_type underflow() override {
        // Unread bytes must go first, since fetching another piece would overwrite them in piece_.
        if (gptr() < egptr()) {
            return traits_type::to_int_type(*gptr());
        }
        const auto [start, size] = pieces_.next(sizeof piece_);
        if (size == 0) {
            return traits_type::eof();
        }
        std::copy(start, start + size, piece_);
        handedOver_ += size;
        setg(piece_, piece_, piece_ + size);
        return traits_type::to_int_type(*gptr());
    }

private:
    Pieces pieces_;
    char piece_[256];
    std::size_t handedOver_ = 0;
};

struct ReadState {
    std::int32_t value;
    bool fail;
    bool eof;
    std::size_t taken;

    bool operator==(const ReadState& other) const {
        return value == other.value && fail == other.fail && eof == other.eof && taken == other.taken;
    }
};

std::string describe(const ReadState& state) {
    std::ostringstream text;
    text << "value " << state.value << (state.fail ? ", failed" : "") << (state.eof ? ", at the end" : "")
         << ", " << state.taken << " bytes taken";
    return text.str();
}

std::string printable(const std::string& text) {
    std::ostringstream shown;
    for (const char byte : text.substr(0, 80)) {
        const auto c = static_cast<unsigned char>(byte);
        // The backslash is escaped too, as \x5c, so that a typed "\x" cannot pass for an escaped
        // byte.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            shown << c;
        } else {
            shown << "\\x" << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
        }
    }
    return shown.str() + (text.size() > 80 ? "… (" + std::to_string(text.size()) + " bytes)" : "");
}

}  // namespace

std::string differenceInReads(const std::string& text, std::size_t reads, const PieceSizes& pieces) {
    PieceSource source{Pieces(text, pieces)};
    TextReader reader(source);
    PieceBuffer buffer{Pieces(text, pieces)};
    std::istream stream(&buffer);
    // A value a read left as it was shows as this one.
    constexpr std::int32_t kSentinel = 777;
    // Neither side's failed state is cleared between reads, so the reads after a failure are
    // compared as well: there the stream leaves theirs at 777.
    for (std::size_t read = 1; read <= reads; ++read) {
        std::int32_t ours = kSentinel;
        std::int32_t theirs = kSentinel;
        reader >> ours;
        stream >> theirs;
        const ReadState got{ours, reader.fail(), reader.eof(), reader.bytesTaken()};
        const ReadState expected{theirs, stream.fail(), stream.eof(), buffer.taken()};
        if (!(got == expected)) {
            return "read " + std::to_string(read) + " of \"" + printable(text) + "\": the reader gives " +
                   describe(got) + ", the stream " + describe(expected);
        }
    }
    if (source.askedAfterEnd()) {
        return "the reader asked for more input after the end, reading \"" + printable(text) + "\"";
    }
    return {};
}
