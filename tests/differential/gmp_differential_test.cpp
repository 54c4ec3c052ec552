// The sum and its reduction against GMP as an independent judge, on over a million quadruples
// drawn to hit the corners: zero, ±1, the 32-bit limits, powers of two and their neighbours,
// products past 2^31 and near 2^63, large shared prime factors, equal and opposite fractions.
#include "fraction.hpp"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr int kCases = 1 << 20;
constexpr std::uint64_t kDefaultSeed = 20261215;

static_assert(sizeof(unsigned long) == sizeof(std::uint64_t), "mpz_class takes the magnitude whole");

mpz_class toMpz(SignedMagnitude v) {
    mpz_class m(static_cast<unsigned long>(v.magnitude));
    return v.negative ? mpz_class(-m) : m;
}

// Values worth hitting, within 32 bits: small ones, the limits, ±2^k and their neighbours,
// and primes above the square root of 2^31, so that only a divisor larger than the square
// root of a part can reduce it.
std::vector<std::int32_t> cornerValues() {
    std::set<std::int64_t> values{0, 1, 2, 3, kMin, kMax, 46337, 46349, 65521, 65537, 1000003,
                                  1073741789, 2147483629};
    for (int k = 1; k <= 31; ++k) {
        for (std::int64_t delta : {-1, 0, 1}) {
            values.insert((std::int64_t{1} << k) + delta);
        }
    }
    std::vector<std::int32_t> corners;
    for (std::int64_t v : values) {
        for (std::int64_t signedValue : {v, -v}) {
            if (signedValue >= kMin && signedValue <= kMax) {
                corners.push_back(static_cast<std::int32_t>(signedValue));
            }
        }
    }
    return corners;
}

const std::vector<std::int64_t> kLargePrimes{46337, 65521, 65537, 1000003, 1073741789, 2147483629,
                                             2147483647};

class QuadrupleSource {
public:
    explicit QuadrupleSource(std::uint64_t seed) : random_(seed) {}

    // One quadruple a b c d, the fractions a/b and c/d, of a randomly chosen shape.
    std::array<std::int32_t, 4> next() {
        switch (pick(6)) {
        case 0:  // equal fractions
        {
            const std::int32_t a = value(), b = value();
            return {a, b, a, b};
        }
        case 1:  // opposite fractions, by the numerator's or the denominator's sign
        {
            const std::int32_t a = value(), b = value();
            return pick(2) == 0 ? std::array<std::int32_t, 4>{a, b, negated(a), b}
                                : std::array<std::int32_t, 4>{a, b, a, negated(b)};
        }
        case 2:  // a large prime shared by the first fraction's parts, or by all four
        {
            const std::int64_t p = kLargePrimes[pick(kLargePrimes.size())];
            const bool all = pick(2) == 0;
            return {multipleOf(p), multipleOf(p), all ? multipleOf(p) : value(),
                    all ? multipleOf(p) : value()};
        }
        case 3:  // near the limits, where the products approach 2^63
            return {nearLimit(), nearLimit(), nearLimit(), nearLimit()};
        default:
            return {value(), value(), value(), value()};
        }
    }

private:
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }

    std::int32_t between(std::int64_t low, std::int64_t high) {
        return static_cast<std::int32_t>(std::uniform_int_distribution<std::int64_t>(low, high)(random_));
    }

    // A corner value half of the time, else a small or a uniformly drawn one.
    std::int32_t value() {
        switch (pick(4)) {
        case 0:
            return between(-1000, 1000);
        case 1:
            return between(kMin, kMax);
        default:
            return corners_[pick(corners_.size())];
        }
    }

    std::int32_t nearLimit() { return pick(2) == 0 ? between(kMin, kMin + 1000) : between(kMax - 1000, kMax); }

    // p times a small factor that keeps the product within 32 bits.
    std::int32_t multipleOf(std::int64_t p) {
        const std::int64_t most = std::min<std::int64_t>(kMax / p, 1000);
        return static_cast<std::int32_t>(p * between(-most, most));
    }

    static std::int32_t negated(std::int32_t v) { return v == kMin ? kMax : -v; }

    std::mt19937_64 random_;
    std::vector<std::int32_t> corners_ = cornerValues();
};

// Why the program's sum of a/b and c/d is wrong, or an empty string when GMP agrees.
std::string disagreement(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    const mpz_class num = mpz_class(a) * d + mpz_class(c) * b;
    const mpz_class den = mpz_class(b) * d;

    FractionSum sum = addFractions(Fraction{a, b}, Fraction{c, d});
    if (toMpz(sum.num) != num || toMpz(sum.den) != den) {
        return "unreduced sum " + toMpz(sum.num).get_str() + "/" + toMpz(sum.den).get_str();
    }
    reduceFraction(sum);
    const mpz_class reducedNum = toMpz(sum.num);
    const mpz_class reducedDen = toMpz(sum.den);
    if (num == 0 || den == 0) {
        if (reducedNum != num || reducedDen != den) {
            return "a zero part was reduced to " + reducedNum.get_str() + "/" + reducedDen.get_str();
        }
        return "";
    }
    if (reducedNum * den != num * reducedDen) {
        return "reduced to another value, " + reducedNum.get_str() + "/" + reducedDen.get_str();
    }
    if (gcd(reducedNum, reducedDen) != 1) {
        return "not in lowest terms, " + reducedNum.get_str() + "/" + reducedDen.get_str();
    }
    if (sgn(reducedDen) != sgn(den)) {
        return "the denominator changed sign, " + reducedNum.get_str() + "/" + reducedDen.get_str();
    }
    return "";
}

std::uint64_t seedFromEnvironment() {
    const char* replay = std::getenv("SOMMA_DIFFERENTIAL_SEED");
    return replay != nullptr ? std::strtoull(replay, nullptr, 10) : kDefaultSeed;
}

TEST(GmpDifferential, SumAndReductionAgreeWithGmp) {
    const std::uint64_t seed = seedFromEnvironment();
    std::cout << "seed " << seed << " (replay with SOMMA_DIFFERENTIAL_SEED=" << seed << "), "
              << kCases << " quadruples" << std::endl;
    QuadrupleSource source(seed);
    int failures = 0;
    for (int i = 0; i < kCases && failures < 10; ++i) {
        const auto [a, b, c, d] = source.next();
        const std::string why = disagreement(a, b, c, d);
        if (!why.empty()) {
            ADD_FAILURE() << a << "/" << b << " + " << c << "/" << d << ": " << why;
            ++failures;
        }
    }
}

// Every pair of corner values, in four arrangements of the two fractions.
TEST(GmpDifferential, EveryPairOfCornersAsNumeratorAndDenominator) {
    const std::vector<std::int32_t> corners = cornerValues();
    int failures = 0;
    for (std::int32_t x : corners) {
        for (std::int32_t y : corners) {
            for (const auto& [a, b, c, d] : {std::array<std::int32_t, 4>{x, y, x, y},
                                             std::array<std::int32_t, 4>{x, y, 1, 1},
                                             std::array<std::int32_t, 4>{x, x, y, y},
                                             std::array<std::int32_t, 4>{x, kMin, y, kMax}}) {
                const std::string why = disagreement(a, b, c, d);
                if (!why.empty() && failures++ < 10) {
                    ADD_FAILURE() << a << "/" << b << " + " << c << "/" << d << ": " << why;
                }
            }
        }
    }
}

}  // namespace
