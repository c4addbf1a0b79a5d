// Whether an address is a block of the C library's heap that free() takes:
// glibc's chunk header read through the memory probe, or the sanitizer's
// own answer when a sanitizer's allocator has replaced malloc.

#include "ZNPlatform.h"

#include <dlfcn.h>
#include <stdint.h>

namespace {

typedef int (*OwnershipFn)(const volatile void *);

// AddressSanitizer's allocator lays its blocks out differently; it says itself which are its own.
OwnershipFn sanitizerOwnership() {
    static const OwnershipFn found =
        reinterpret_cast<OwnershipFn>(dlsym(RTLD_DEFAULT, "__sanitizer_get_ownership"));
    return found;
}

// glibc 2.36 on x86-64: a chunk is {previous size, size | flags} followed by
// the block; blocks and chunk sizes are multiples of 16.
constexpr uintptr_t kAlignment = 16;
constexpr uintptr_t kMinChunk = 32;
constexpr uintptr_t kPrevInUse = 1, kMmapped = 2, kFlags = 7;

bool readWord(uintptr_t at, uintptr_t *word) {
    return ZNPlat_ReadMemory((const void *)at, word, sizeof *word) == 0;
}

// The checks free() makes before it aborts, made here without touching the chunk.
bool chunkLooksInUse(uintptr_t block) {
    uintptr_t chunk = block - 2 * sizeof(uintptr_t), prevSize = 0, sizeWord = 0;
    if (!readWord(chunk, &prevSize) || !readWord(chunk + sizeof(uintptr_t), &sizeWord))
        return false;
    uintptr_t size = sizeWord & ~kFlags;
    if (size < kMinChunk || size % kAlignment || chunk + size < chunk)
        return false;
    if (sizeWord & kMmapped) {
        uintptr_t page = ZNPlat_PageSize();
        return prevSize <= chunk && ((chunk - prevSize) | (prevSize + size)) % page == 0;
    }
    // An allocated chunk is marked in use by the header of the chunk after it.
    uintptr_t nextWord = 0;
    if (!readWord(chunk + size + sizeof(uintptr_t), &nextWord))
        return false;
    uintptr_t nextSize = nextWord & ~kFlags;
    return (nextWord & kPrevInUse) && nextSize > 2 * sizeof(uintptr_t) &&
           nextSize % kAlignment == 0;
}

} // namespace

extern "C" int ZNPlat_IsHeapBlock(const void *address) {
    uintptr_t block = (uintptr_t)address;
    if (!block || block % kAlignment)
        return 0;
    if (OwnershipFn owns = sanitizerOwnership())
        return owns(address) ? 1 : 0;
    return chunkLooksInUse(block) ? 1 : 0;
}
