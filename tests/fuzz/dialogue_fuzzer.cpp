// Runs the whole dialogue in-process on arbitrary bytes as standard input. It must never
// crash or trip a sanitizer, and it must always write the title, both prompts and one
// result line with its empty line, the result being what an independent reading and an
// independent 128-bit computation give for those bytes.
#include "dialogue.hpp"
#include "dialogue_cases.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// 128 bits hold every sum of products of 32-bit values, far from any overflow.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

constexpr std::int64_t kMin = -2147483648LL;
constexpr std::int64_t kMax = 2147483647LL;

// Reads the values typed, the way formatted extraction reads them, written out on its own:
// white space skipped, an optional sign, decimal digits. A read that finds no digit fails and
// leaves 0; a number past the 32-bit range is taken as the nearest limit and fails too; after
// a failure nothing more is read, so the remaining values stay 0.
struct TypedValues {
    std::int64_t values[4] = {0, 0, 0, 0};

    explicit TypedValues(const std::string& bytes) {
        std::size_t at = 0;
        for (std::int64_t& value : values) {
            while (at < bytes.size() && isClassicSpace(bytes[at])) {
                ++at;
            }
            bool negative = false;
            if (at < bytes.size() && (bytes[at] == '+' || bytes[at] == '-')) {
                negative = bytes[at] == '-';
                ++at;
            }
            const std::size_t firstDigit = at;
            std::int64_t magnitude = 0;  // saturates just past the range: only the side matters
            while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
                magnitude = std::min<std::int64_t>(magnitude * 10 + (bytes[at] - '0'), kMax + 2);
                ++at;
            }
            if (at == firstDigit) {
                return;
            }
            value = negative ? -magnitude : magnitude;
            if (value < kMin || value > kMax) {
                value = value < kMin ? kMin : kMax;
                return;
            }
        }
    }

    static bool isClassicSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
};

std::string decimal(Int128 value) {
    UInt128 magnitude = value < 0 ? -static_cast<UInt128>(value) : static_cast<UInt128>(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    return value < 0 ? "-" + digits : digits;
}

// The reduced sum a/b + c/d, in 128 bits, where nothing can overflow.
std::string expectedResult(const TypedValues& typed) {
    const Int128 a = typed.values[0], b = typed.values[1], c = typed.values[2], d = typed.values[3];
    Int128 num = a * d + c * b;
    Int128 den = b * d;
    if (num != 0 && den != 0) {
        UInt128 x = num < 0 ? -static_cast<UInt128>(num) : static_cast<UInt128>(num);
        UInt128 y = den < 0 ? -static_cast<UInt128>(den) : static_cast<UInt128>(den);
        while (y != 0) {
            const UInt128 r = x % y;
            x = y;
            y = r;
        }
        num /= static_cast<Int128>(x);
        den /= static_cast<Int128>(x);
    }
    return decimal(num) + "/" + decimal(den);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    std::ostringstream out;
    if (runDialogue(in, out) != 0) {
        std::cerr << "a write to a string stream was reported as failed\n";
        std::abort();
    }

    const std::string expected = dialogueWithResult(expectedResult(TypedValues(bytes)));
    if (out.str() != expected) {
        std::cerr << "the dialogue wrote:\n" << out.str() << "\nbut should have written:\n" << expected;
        std::abort();
    }
    return 0;
}
