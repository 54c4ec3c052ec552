/*
 * Checks fraction addition and reduction against exact expected text, at the limits of 32-bit
 * input and for zero numerators and denominators. Table rows go through addFractions and then
 * reduceFraction, with the sum compared after each step, so a failure shows which step went wrong.
 * A second table feeds reduceFraction directly, with parts built from 64-bit values. The last
 * tests take the signed-magnitude helpers makeSigned, multiply and add on their own, for the sign
 * of zero and of mixed sums.
 */
#include "fraction.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

namespace {

// Its magnitude, 2^31, is one more than kMax, so it cannot be negated in 32 bits; -kMax can.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

std::string text(const FractionSum& f) {
    std::ostringstream out;
    out << f.num << '/' << f.den;
    return out.str();
}

// Results are held as text because a numerator can reach 2^63, which no signed 64-bit integer
// holds.
struct SumCase {
    Fraction first;
    Fraction second;
    const char* unreduced;
    const char* reduced;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// SumCase.
void PrintTo(const SumCase& c, std::ostream* os) {
    *os << c.first.num << '/' << c.first.den << " + " << c.second.num << '/' << c.second.den;
}

class SumTest : public testing::TestWithParam<SumCase> {};

TEST_P(SumTest, CrossMultipliesExactlyThenReduces) {
    const SumCase& c = GetParam();
    // Not const: reduceFraction works in place, so the unreduced text has to be compared before
    // that call.
    FractionSum sum = addFractions(c.first, c.second);
    EXPECT_EQ(text(sum), c.unreduced);
    reduceFraction(sum);
    EXPECT_EQ(text(sum), c.reduced);
}

// For 5/6 + 7/10 the numerator is 5*10 + 7*6 = 92 and the denominator 6*10 = 60; dividing both by
// 4 gives 23/15. Signs stay on the part where the products put them, and a sum with a zero in
// either part is expected back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, SumTest,
    testing::Values(
        SumCase{{1, 2}, {1, 3}, "5/6", "5/6"},
        SumCase{{5, 6}, {7, 10}, "92/60", "23/15"},
        SumCase{{2, 3}, {-2, 3}, "0/9", "0/9"},
        SumCase{{1, 2}, {1, -2}, "0/-4", "0/-4"},
        SumCase{{1, -2}, {1, 3}, "1/-6", "1/-6"},
        SumCase{{-1, 2}, {-1, 2}, "-4/4", "-1/1"},
        SumCase{{-1, -2}, {-1, -3}, "5/6", "5/6"},  // (-1)(-3) + (-1)(-2): the product signs cancel
        SumCase{{3, 0}, {1, 2}, "6/0", "6/0"},
        SumCase{{0, 0}, {0, 0}, "0/0", "0/0"},
        // Products past 2^31: the denominator would wrap to 0 in 32 bits.
        SumCase{{1, 65536}, {1, 65536}, "131072/4294967296", "1/32768"},
        SumCase{{kMax, 1}, {1, 1}, "2147483648/1", "2147483648/1"},
        // -2147483648 has the magnitude 2^31, so it is reduced like any other value.
        SumCase{{kMin, 2}, {0, 1}, "-2147483648/2", "-1073741824/1"},
        SumCase{{kMin, 1}, {kMin, 1}, "-4294967296/1", "-4294967296/1"},
        SumCase{{kMin, -1}, {1, 1}, "-2147483649/-1", "-2147483649/-1"},
        // Products near 2^63; with all four at -2147483648 the numerator is 2^63 itself.
        SumCase{{kMin, kMin}, {kMin, kMin}, "9223372036854775808/4611686018427387904", "2/1"},
        SumCase{{kMax, kMax}, {kMax, kMax}, "9223372028264841218/4611686014132420609", "2/1"},
        SumCase{{kMin, kMax}, {kMin, kMax}, "-9223372032559808512/4611686014132420609",
                "-4294967296/2147483647"},
        SumCase{{kMax, kMin}, {kMin, kMax}, "9223372032559808513/-4611686016279904256",
                "9223372032559808513/-4611686016279904256"},
        SumCase{{kMax, kMin}, {-kMax, kMin}, "0/4611686018427387904", "0/4611686018427387904"},
        // Large coprime parts: trial division by primes would take years here.
        SumCase{{kMax, kMax - 1}, {0, 1}, "2147483647/2147483646", "2147483647/2147483646"},
        SumCase{{1000003, 1000005}, {0, 1}, "1000003/1000005", "1000003/1000005"}));

struct ReduceCase {
    FractionSum before;
    const char* after;
};

FractionSum of(std::int64_t num, std::int64_t den) {
    auto part = [](std::int64_t v) {
        // Subtracting from zero in unsigned arithmetic gives the magnitude without signed
        // overflow, even for the lowest 64-bit value: -4 converts to 2^64 - 4, and 0 minus that
        // wraps to 4.
        return makeSigned(v < 0, v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
    };
    return FractionSum{part(num), part(den)};
}

void PrintTo(const ReduceCase& c, std::ostream* os) { *os << text(c.before); }

class ReduceTest : public testing::TestWithParam<ReduceCase> {};

TEST_P(ReduceTest, DividesOutEveryCommonFactorAndKeepsSigns) {
    // A copy, since the parameter is const and the reduction changes its argument.
    FractionSum f = GetParam().before;
    reduceFraction(f);
    EXPECT_EQ(text(f), GetParam().after);
}

// 30/-45 shares the factor 15 and becomes 2/-3: the minus is neither moved to the numerator nor,
// in -1/-6, cancelled.
INSTANTIATE_TEST_SUITE_P(
    Table, ReduceTest,
    testing::Values(ReduceCase{of(6, 4), "3/2"}, ReduceCase{of(12, 18), "2/3"},
                    ReduceCase{of(8, 16), "1/2"}, ReduceCase{of(92, 60), "23/15"},
                    ReduceCase{of(8, 8), "1/1"}, ReduceCase{of(-4, 4), "-1/1"},
                    ReduceCase{of(30, -45), "2/-3"}, ReduceCase{of(-1, -6), "-1/-6"},
                    ReduceCase{of(-12, -18), "-2/-3"}, ReduceCase{of(7, 13), "7/13"},
                    ReduceCase{of(0, 6), "0/6"}, ReduceCase{of(0, -4), "0/-4"},
                    ReduceCase{of(2, 0), "2/0"}, ReduceCase{of(-2147483648, 2), "-1073741824/1"},
                    // A common prime factor above the square root of both parts.
                    ReduceCase{of(2147483647LL * 3, 2147483647LL * 5), "3/5"},
                    ReduceCase{of(-(1LL << 62), 1LL << 62), "-1/1"}));

TEST(SignedMagnitudeTest, ZeroIsNeverNegative) {
    EXPECT_FALSE(makeSigned(true, 0).negative);
    EXPECT_FALSE(multiply(0, -5).negative);
    EXPECT_FALSE(multiply(kMin, 0).negative);
    // Equal magnitudes cancel in both orders, so a zero that took its sign from either operand
    // would be caught.
    EXPECT_FALSE(add(multiply(-3, 1), multiply(3, 1)).negative);
    EXPECT_FALSE(add(multiply(3, 1), multiply(-3, 1)).negative);
}

TEST(SignedMagnitudeTest, AddTakesTheSignOfTheLargerMagnitude) {
    std::ostringstream out;
    // Opposite signs subtract the magnitudes, 7 - 3 = 4, under the sign of the 7; equal signs add
    // them to 10 and keep the sign.
    out << add(multiply(-7, 1), multiply(3, 1)) << ' ' << add(multiply(7, 1), multiply(-3, 1)) << ' '
        << add(multiply(-7, 1), multiply(-3, 1));
    EXPECT_EQ(out.str(), "-4 4 -10");
}

}  // namespace
