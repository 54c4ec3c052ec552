// The page's reader of integers against the standard stream, over many inputs: the cases people
// and programs type (white space, signs, prefixes, exponents, other scripts' digits and spaces,
// NUL, numbers at and past the 32-bit limits, thousands of digits), every input of one and two
// bytes, and random mixtures of them, each read several times in a row and handed over whole,
// a byte at a time, or in pieces of random sizes. Run with a count of random inputs and a seed;
// it prints how many cases it compared, and the first differences, if any.
#include "reads_compared.hpp"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The pieces of typed text the random inputs are made of.
const std::vector<std::string> kTokens = {
    "0", "1", "7", "42", "007", "123456789", "2147483647", "2147483648", "-2147483648", "-2147483649",
    "4294967296", "9223372036854775807", "9223372036854775808", "18446744073709551616",
    "99999999999999999999999", "000000000000000000002147483647", " ", "\t", "\n", "\v", "\f", "\r",
    "\r\n", "+", "-", "+-", "-+", "--", "0x", "0X1f", "1e5", "1.5", ".", ",", "/", "1/2", "x", "e",
    std::string(1, '\0'), "\x7f", "\xff", "\x80", "\xc2\xa0" /* no-break space */,
    "\xe2\x80\x83" /* em space */, "\xd9\xa3" /* Arabic-Indic three */, "\xef\xbc\x91" /* full-width one */,
    "\xe3\x80\x80" /* ideographic space */,
};

// splitmix64: a small generator whose sequence is the same on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }

private:
    std::uint64_t state_;
};

std::string randomText(Random& random) {
    std::string text;
    const std::size_t tokens = 1 + random.below(10);
    for (std::size_t i = 0; i < tokens; ++i) {
        switch (random.below(20)) {
            case 0:
                text += std::string(1 + random.below(4000), static_cast<char>('0' + random.below(10)));
                break;
            case 1:
                text += static_cast<char>(random.below(256));
                break;
            default:
                text += kTokens[random.below(kTokens.size())];
        }
    }
    return text;
}

PieceSizes randomPieces(Random& random) {
    switch (random.below(4)) {
        case 0:
            return {};  // the whole input at once
        case 1:
            return {1};  // a byte at a time
        default: {
            PieceSizes sizes(1 + random.below(4));
            for (std::size_t& size : sizes) {
                size = 1 + random.below(9);
            }
            return sizes;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t randomCases = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    std::uint64_t compared = 0;
    std::uint64_t differences = 0;
    const auto compare = [&](const std::string& text, std::size_t reads, const PieceSizes& pieces) {
        ++compared;
        const std::string difference = differenceInReads(text, reads, pieces);
        if (!difference.empty() && ++differences <= 10) {
            std::cout << "DIFFERENT: " << difference << '\n';
        }
    };

    const std::vector<PieceSizes> shapes = {{}, {1}, {2, 3}};
    for (const std::string& token : kTokens) {
        for (const PieceSizes& pieces : shapes) {
            compare(token, 3, pieces);
            compare(token + " 5", 3, pieces);
            compare("5 " + token + " 6", 3, pieces);
            compare(std::string(4000, '9') + token, 2, pieces);
        }
    }
    for (int first = 0; first < 256; ++first) {
        compare(std::string(1, static_cast<char>(first)), 2, {});
        for (int second = 0; second < 256; ++second) {
            const std::string text{static_cast<char>(first), static_cast<char>(second)};
            compare(text, 2, {});
            compare(text, 2, {1});
        }
    }
    Random random(seed);
    for (std::uint64_t i = 0; i < randomCases; ++i) {
        const std::string text = randomText(random);
        compare(text, 1 + random.below(6), randomPieces(random));
    }

    std::cout << compared << " cases compared (seed " << seed << "), " << differences << " different\n";
    return differences == 0 ? 0 : 1;
}
