// The recorded memory blocks of C data objects.
#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNCDataBlocks.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace {

// Words, not pointers to objects; never destroyed (other threads may free at exit).
std::mutex blocksLock;
std::map<uintptr_t, size_t> &liveBlocks = *new std::map<uintptr_t, size_t>;
std::set<uintptr_t> &releasedBlocks = *new std::set<uintptr_t>;
std::atomic<bool> anyReleased{false};

NSZone *blockZone() { return ZNZone_Temp ? (NSZone *)ZNZone_Temp : NSDefaultMallocZone(); }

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

// The recorded block holding `address` (not at its start), if any; under the lock.
bool insideBlock(uintptr_t address) {
    auto next = liveBlocks.upper_bound(address);
    if (next == liveBlocks.begin())
        return false;
    --next;
    return address > next->first && address < next->first + next->second;
}

void record(void *block, size_t size) {
    liveBlocks[(uintptr_t)block] = size;
    releasedBlocks.erase((uintptr_t)block);
}

} // namespace

extern "C" void *ZNCData_Allocate(size_t elementSize, size_t count, ZNDStr *err) {
    size_t size = 0;
    if (!blockSize(elementSize, count, &size))
        return failAllocation(err, elementSize, count);
    void *block = NSZoneCalloc(blockZone(), 1, size);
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
    std::lock_guard<std::mutex> guard(blocksLock);
    auto found = liveBlocks.find((uintptr_t)block);
    if (found == liveBlocks.end()) {
        if (err)
            ZNDStr_Append(err, "not a block of C data", -1);
        return nullptr;
    }
    size_t old = found->second;
    // A new block and a copy: the zone's own reallocation is not trusted.
    void *grown = NSZoneMalloc(blockZone(), size);
    if (!grown)
        return failAllocation(err, elementSize, count);
    memcpy(grown, block, old < size ? old : size);
    if (size > old)
        memset((char *)grown + old, 0, size - old);
    liveBlocks.erase(found);
    NSZoneFree(blockZone(), block);
    releasedBlocks.insert((uintptr_t)block);
    anyReleased = true;
    record(grown, size);
    return grown;
}

extern "C" int ZNCData_Release(void *address, ZNDStr *err) {
    if (!address)
        return 0;
    uintptr_t word = (uintptr_t)address;
    const char *reason = nullptr;
    {
        std::lock_guard<std::mutex> guard(blocksLock);
        auto found = liveBlocks.find(word);
        if (found != liveBlocks.end()) {
            liveBlocks.erase(found);
            releasedBlocks.insert(word);
            anyReleased = true;
            NSZoneFree(blockZone(), address);
            return 0;
        }
        if (insideBlock(word))
            reason = "not the start of a block";
        else if (releasedBlocks.count(word))
            reason = "block was freed before";
    }
    if (!reason && ZNId_Lookup((id)address))
        reason = "address of an object";
    if (reason) {
        if (err)
            ZNDStr_Append(err, reason, -1);
        return 1;
    }
    free(address);
    return 0;
}

extern "C" void ZNCData_HandedOut(const void *address) {
    if (!anyReleased || !address)
        return;
    std::lock_guard<std::mutex> guard(blocksLock);
    releasedBlocks.erase((uintptr_t)address);
}

extern "C" int ZNCData_IsBlockStart(const void *address) {
    std::lock_guard<std::mutex> guard(blocksLock);
    return liveBlocks.count((uintptr_t)address) != 0;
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
