#include "fraction.hpp"

#include <numeric>

namespace {

// |v| for every 32-bit value: widened first, so -2147483648 has its magnitude 2^31.
std::uint64_t magnitudeOf(std::int32_t v) {
    const std::int64_t wide = v;
    return static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
}

}  // namespace

SignedMagnitude makeSigned(bool negative, std::uint64_t magnitude) {
    return SignedMagnitude{negative && magnitude != 0, magnitude};
}

SignedMagnitude multiply(std::int32_t a, std::int32_t b) {
    // Each magnitude is at most 2^31, so the product is at most 2^62 and cannot wrap.
    return makeSigned((a < 0) != (b < 0), magnitudeOf(a) * magnitudeOf(b));
}

SignedMagnitude add(SignedMagnitude a, SignedMagnitude b) {
    if (a.negative == b.negative) {
        // The caller guarantees the magnitudes fit together; for the cross-multiplied sum
        // they are at most 2^62 each, so at most 2^63.
        return makeSigned(a.negative, a.magnitude + b.magnitude);
    }
    // Opposite signs: the larger magnitude decides the sign, and the difference cannot wrap.
    if (a.magnitude >= b.magnitude) {
        return makeSigned(a.negative, a.magnitude - b.magnitude);
    }
    return makeSigned(b.negative, b.magnitude - a.magnitude);
}

FractionSum addFractions(Fraction first, Fraction second) {
    return FractionSum{
        add(multiply(first.num, second.den), multiply(second.num, first.den)),
        multiply(first.den, second.den),
    };
}

void reduceFraction(FractionSum& f) {
    if (f.num.magnitude == 0 || f.den.magnitude == 0) {
        return;
    }
    // Both magnitudes are nonzero, so the divisor is at least 1 and divides both exactly;
    // only magnitudes change, so each part keeps its sign.
    const std::uint64_t divisor = std::gcd(f.num.magnitude, f.den.magnitude);
    f.num.magnitude /= divisor;
    f.den.magnitude /= divisor;
}
