// The page's program allocates nothing of its own: the only blocks it asks for are the ones
// emscripten's Asyncify takes each time the program suspends (a read, the final wait) and gives
// back when it resumes, one at a time. So its C library's general allocator, a large part of
// the page's download for so little use, gives way to a stack of blocks in a fixed arena:
// malloc takes from the top, free marks a block given back, and every given-back block at the
// top returns to the arena. A block given back below another stays until those above it are
// given back too, so any order of frees is correct; the waits' own order frees each block at
// once.
#include <cstddef>
#include <new>

namespace {

// Each block starts with its header; both are aligned for any object.
constexpr std::size_t kAlignment = alignof(std::max_align_t);

// A block's size, header included, is a multiple of kAlignment; the top block's is topSize.
struct alignas(kAlignment) BlockHeader {
    std::size_t belowSize;  // the size of the block just below, 0 for the first
    bool givenBack;
};

// A wait's block is about 4 kB: the arena holds several at once.
alignas(kAlignment) unsigned char arena[64 * 1024];
std::size_t top = 0;      // the arena's bytes in use, from its start
std::size_t topSize = 0;  // the size of the block at the top, 0 when there is none

// The header of the block that starts offset bytes into the arena.
BlockHeader* headerAt(std::size_t offset) {
    return std::launder(reinterpret_cast<BlockHeader*>(arena + offset));
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
    // Rounded up to the alignment with the header added; too large a size for the arena is
    // refused before any arithmetic could wrap.
    if (size > sizeof arena) {
        return nullptr;
    }
    const std::size_t blockSize = sizeof(BlockHeader) + (size + kAlignment - 1) / kAlignment * kAlignment;
    if (blockSize > sizeof arena - top) {
        return nullptr;
    }
    new (arena + top) BlockHeader{topSize, false};
    void* block = arena + top + sizeof(BlockHeader);
    top += blockSize;
    topSize = blockSize;
    return block;
}

extern "C" void free(void* block) {
    if (block == nullptr) {
        return;
    }
    const auto start = static_cast<std::size_t>(static_cast<unsigned char*>(block) - arena);
    headerAt(start - sizeof(BlockHeader))->givenBack = true;
    // Every given-back block at the top returns to the arena.
    while (topSize != 0 && headerAt(top - topSize)->givenBack) {
        const std::size_t below = headerAt(top - topSize)->belowSize;
        top -= topSize;
        topSize = below;
    }
}
