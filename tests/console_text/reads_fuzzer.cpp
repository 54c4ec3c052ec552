// The page's reader of integers against the standard stream under libFuzzer: the first byte
// chooses how many reads (1 to 6), the second how the input arrives (whole, a byte at a time, or
// in pieces of 1 to 8 bytes), the rest is the input.
#include "reads_compared.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t reads = 1 + data[0] % 6;
    PieceSizes pieces;
    if (data[1] != 0) {
        pieces = {1 + data[1] % 8u, 1 + (data[1] >> 3) % 8u};
    }
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string difference = differenceInReads(text, reads, pieces);
    if (!difference.empty()) {
        std::fprintf(stderr, "DIFFERENT: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
