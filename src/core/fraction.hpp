// Fraction arithmetic: the exact sum of two typed fractions and its reduction to lowest terms.
#pragma once

#include <cstdint>

// A fraction as the user typed it. No invariant: den may be zero or negative, and
// nothing normalises the signs.
struct Fraction {
    std::int32_t num = 0;
    std::int32_t den = 0;
};

// An exact integer of the sum's range. The cross-multiplied numerator can reach 2^63
// (all four values -2147483648), which no int64_t holds, so the sum keeps its parts as
// sign and magnitude. Zero is never negative: every value is built by makeSigned.
struct SignedMagnitude {
    bool negative = false;
    std::uint64_t magnitude = 0;
};

// The value with the given sign and magnitude; the sign of a zero magnitude is dropped.
SignedMagnitude makeSigned(bool negative, std::uint64_t magnitude);

// The exact product of two 32-bit values; its magnitude is at most 2^62.
SignedMagnitude multiply(std::int32_t a, std::int32_t b);

// The exact sum of two values whose magnitudes add up to at most 2^64 - 1.
SignedMagnitude add(SignedMagnitude a, SignedMagnitude b);

// Writes the value in decimal, with "-" before a negative one and nothing before others, to
// any text output that writes a char and a std::uint64_t (a std::ostream, the page's writer).
template <class Output>
Output& operator<<(Output& out, SignedMagnitude value) {
    if (value.negative) {
        out << '-';
    }
    out << value.magnitude;
    return out;
}

// The sum of two fractions: num then den, each exact.
struct FractionSum {
    SignedMagnitude num;
    SignedMagnitude den;
};

// The sum by cross-multiplication, without a common denominator and without reducing
// either operand: (first.num × second.den + second.num × first.den) / (first.den × second.den).
FractionSum addFractions(Fraction first, Fraction second);

// Brings f to lowest terms in place: both parts are divided by the greatest common divisor
// of their magnitudes. Nothing is divided when either part is 0, and each part keeps its sign.
void reduceFraction(FractionSum& f);
