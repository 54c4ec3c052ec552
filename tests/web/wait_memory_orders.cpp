// The waits' allocator (src/web/wait_memory.cpp) given its blocks back in every order: while
// blocks are held, each keeps its bytes and no block taken meanwhile overlaps one; once all are
// given back, the arena is whole again (the next block is where the first was). Built for the
// page, with the allocator as the program's only one, and run under Node.js.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Sizes as the waits ask for them (a few kilobytes), and odd ones around them.
constexpr std::array<std::size_t, 5> kSizes{4096, 1, 100, 4000, 17};
constexpr std::size_t kProbeSize = 64;

bool keepsItsBytes(const unsigned char* block, std::size_t size, unsigned char mark) {
    return std::all_of(block, block + size, [mark](unsigned char byte) { return byte == mark; });
}

bool overlaps(const unsigned char* a, std::size_t aSize, const unsigned char* b, std::size_t bSize) {
    return a < b + bSize && b < a + aSize;
}

}  // namespace

int main() {
    void* const first = std::malloc(1);
    std::free(first);
    std::array<std::size_t, kSizes.size()> order{};
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    int orders = 0;
    int failures = 0;
    do {
        std::array<unsigned char*, kSizes.size()> blocks{};
        std::array<bool, kSizes.size()> held{};
        for (std::size_t i = 0; i < kSizes.size(); ++i) {
            blocks[i] = static_cast<unsigned char*>(std::malloc(kSizes[i]));
            if (blocks[i] == nullptr) {
                std::printf("order %d: no block of %zu bytes\n", orders, kSizes[i]);
                return 1;
            }
            std::memset(blocks[i], 'a' + static_cast<int>(i), kSizes[i]);
            held[i] = true;
        }
        for (const std::size_t given : order) {
            std::free(blocks[given]);
            held[given] = false;
            auto* probe = static_cast<unsigned char*>(std::malloc(kProbeSize));
            for (std::size_t i = 0; i < kSizes.size(); ++i) {
                if (!held[i]) {
                    continue;
                }
                if (probe == nullptr || overlaps(probe, kProbeSize, blocks[i], kSizes[i])) {
                    std::printf("order %d: a block taken overlaps block %zu, still held\n", orders, i);
                    ++failures;
                }
                if (!keepsItsBytes(blocks[i], kSizes[i], static_cast<unsigned char>('a' + i))) {
                    std::printf("order %d: block %zu, still held, lost its bytes\n", orders, i);
                    ++failures;
                }
            }
            std::free(probe);
        }
        void* const again = std::malloc(1);
        if (again != first) {
            std::printf("order %d: the arena is not whole again once every block is given back\n", orders);
            ++failures;
        }
        std::free(again);
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    std::printf("%d orders of giving back %zu blocks: %d failures\n", orders, kSizes.size(), failures);
    return failures == 0 ? 0 : 1;
}
