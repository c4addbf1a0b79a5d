// The recorded memory blocks of C data objects, and the addresses C handed
// to scripts that free() may take back.
#include <KelCore/KelCore.h>
#include <KelCore/Bridge/ZNCDataBlocks.h>

#include "send/ZNOutObjects.h"
#include "ZNPlatform.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

// The most recent addresses C handed out that may still be given to free().
// Older ones are forgotten: a forgotten block is refused (kept) rather than
// risking free() on memory that C released and reused meanwhile.
constexpr size_t kHandedOutKept = 4096;

// Words, not pointers to objects; never destroyed (other threads may free at exit).
std::mutex blocksLock;
std::map<uintptr_t, size_t> &liveBlocks = *new std::map<uintptr_t, size_t>;
std::set<uintptr_t> &releasedBlocks = *new std::set<uintptr_t>;

// Address -> the number of its last hand-out; the ring holds (address,
// number) pairs in the order they came, the oldest overwritten first.
struct HandedOut {
    std::map<uintptr_t, uint64_t> latest;
    std::vector<std::pair<uintptr_t, uint64_t>> ring;
    uint64_t next = 0;

    void note(uintptr_t address) {
        if (ring.size() < kHandedOutKept) {
            ring.emplace_back(address, next);
        } else {
            auto &slot = ring[next % kHandedOutKept];
            auto old = latest.find(slot.first);
            if (old != latest.end() && old->second == slot.second)
                latest.erase(old);
            slot = {address, next};
        }
        latest[address] = next++;
    }
    bool take(uintptr_t address) { return latest.erase(address) != 0; }
    void forgetRange(uintptr_t start, size_t size) {
        latest.erase(latest.lower_bound(start), latest.lower_bound(start + size));
    }
};
HandedOut &handedOut = *new HandedOut;

bool blockSize(size_t elementSize, size_t count, size_t *size) {
    if (count == 0)
        count = 1;
    if (elementSize == 0)
        elementSize = 1;
    if (count > SIZE_MAX / elementSize)
        return false;
    *size = elementSize * count;
    return *size <= (size_t)PTRDIFF_MAX;
}

void *failAllocation(ZNDStr *err, size_t elementSize, size_t count) {
    if (err)
        ZNDStr_Appendf(err, "cannot allocate %zu x %zu bytes", count, elementSize);
    return nullptr;
}

// The recorded block holding `address` at its start or inside, if any; under the lock.
bool withinLiveBlock(uintptr_t address) {
    auto next = liveBlocks.upper_bound(address);
    if (next == liveBlocks.begin())
        return false;
    --next;
    return address >= next->first && address - next->first < (next->second ? next->second : 1);
}

// The recorded block holding `address` (not at its start), if any; under the lock.
bool insideBlock(uintptr_t address) {
    return withinLiveBlock(address) && !liveBlocks.count(address);
}

// Under the lock.  Whatever was known about the block's bytes before is stale now.
void record(void *block, size_t size) {
    uintptr_t start = (uintptr_t)block;
    liveBlocks[start] = size;
    releasedBlocks.erase(releasedBlocks.lower_bound(start),
                         releasedBlocks.lower_bound(start + size));
    handedOut.forgetRange(start, size);
}

} // namespace

// Blocks are the C heap's, as are the temporary zone's (ZNHeapZone): they
// come from calloc directly, because the zone's functions raise when memory
// runs out, and a size a script chose must fail with a message instead.
extern "C" void *ZNCData_Allocate(size_t elementSize, size_t count, ZNDStr *err) {
    size_t size = 0;
    if (!blockSize(elementSize, count, &size))
        return failAllocation(err, elementSize, count);
    void *block = calloc(1, size);
    if (!block)
        return failAllocation(err, elementSize, count);
    std::lock_guard<std::mutex> guard(blocksLock);
    record(block, size);
    return block;
}

extern "C" void *ZNCData_Reallocate(void *block, size_t elementSize, size_t count, ZNDStr *err) {
    if (!block)
        return ZNCData_Allocate(elementSize, count, err);
    size_t size = 0;
    if (!blockSize(elementSize, count, &size))
        return failAllocation(err, elementSize, count);
    std::unique_lock<std::mutex> guard(blocksLock);
    auto found = liveBlocks.find((uintptr_t)block);
    if (found == liveBlocks.end()) {
        if (err)
            ZNDStr_Append(err, "not a block of C data", -1);
        return nullptr;
    }
    size_t old = found->second;
    uintptr_t oldStart = (uintptr_t)block;
    // A new zero-filled block and a copy: fresh pages of a large block stay untouched.
    void *grown = calloc(1, size);
    if (!grown)
        return failAllocation(err, elementSize, count);
    memcpy(grown, block, old < size ? old : size);
    liveBlocks.erase(found);
    free(block);
    releasedBlocks.insert((uintptr_t)block);
    record(grown, size);
    guard.unlock();
    // Objects sends stored in the old block are no longer where the script looks.
    ZNSend_ForgetOutObjects(oldStart, old);
    return grown;
}

extern "C" int ZNCData_Release(void *address, ZNDStr *err) {
    if (!address)
        return 0;
    uintptr_t word = (uintptr_t)address;
    const char *reason = nullptr;
    size_t freed = 0;
    {
        std::lock_guard<std::mutex> guard(blocksLock);
        auto found = liveBlocks.find(word);
        if (found != liveBlocks.end()) {
            freed = found->second ? found->second : 1;
            liveBlocks.erase(found);
            releasedBlocks.insert(word);
            free(address);
        }
    }
    // Objects sends stored in the block go with it.
    if (freed) {
        ZNSend_ForgetOutObjects(word, freed);
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(blocksLock);
        if (insideBlock(word))
            reason = "not the start of a block";
        else if (releasedBlocks.count(word))
            reason = "block was freed before";
    }
    if (!reason && ZNId_Lookup((id)address))
        reason = "address of an object";
    if (!reason) {
        std::lock_guard<std::mutex> guard(blocksLock);
        // Only what C handed out, and still a block of the heap, goes to free().
        if (handedOut.take(word) && ZNPlat_IsHeapBlock(address)) {
            releasedBlocks.insert(word);
            free(address);
            freed = 1;
        } else {
            reason = "not an allocated block";
        }
    }
    if (freed) {
        // Its size is the C library's: the first place at least.
        ZNSend_ForgetOutObjects(word, sizeof(id));
        return 0;
    }
    if (err)
        ZNDStr_Append(err, reason, -1);
    return 1;
}

extern "C" void ZNCData_NoteHandedOut(const void *address) {
    uintptr_t word = (uintptr_t)address;
    // A heap block starts on a 16-byte boundary; anything else is never freed.
    if (!word || word % 16)
        return;
    std::lock_guard<std::mutex> guard(blocksLock);
    // Pointers to the recorded blocks stay theirs.
    if (withinLiveBlock(word))
        return;
    releasedBlocks.erase(word);
    handedOut.note(word);
}

extern "C" int ZNCData_IsBlockStart(const void *address) {
    std::lock_guard<std::mutex> guard(blocksLock);
    return liveBlocks.count((uintptr_t)address) != 0;
}

extern "C" int ZNCData_HoldsRange(const void *address, size_t size) {
    uintptr_t at = (uintptr_t)address;
    std::lock_guard<std::mutex> guard(blocksLock);
    auto next = liveBlocks.upper_bound(at);
    if (next == liveBlocks.begin())
        return 0;
    --next;
    size_t length = next->second ? next->second : 1;
    return at >= next->first && at - next->first <= length && size <= length - (at - next->first);
}

extern "C" int ZNCData_WithinBlock(const void *base, const void *address, size_t size) {
    uintptr_t from = (uintptr_t)base;
    uintptr_t at = (uintptr_t)address;
    std::lock_guard<std::mutex> guard(blocksLock);
    auto next = liveBlocks.upper_bound(from);
    if (next == liveBlocks.begin())
        return 1;
    --next;
    uintptr_t start = next->first;
    uintptr_t end = start + (next->second ? next->second : 1);
    if (from >= end)
        return 1;
    return at >= start && at <= end && size <= end - at;
}
