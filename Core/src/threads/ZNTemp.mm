// Temporary memory: autoreleased buffers, per-call arenas and the cyclic pool.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include <stdint.h>
#include <string.h>
#include "threads/ZNThreadsPrivate.h"

namespace {
const int kCyclicSlots = 32;
const size_t kCyclicExtra = 128;
const int kDefaultArenaCapacity = 8;
// No request this large can succeed; refusing it keeps a zone's own size
// arithmetic from wrapping around into a small block.
const size_t kMaxLength = PTRDIFF_MAX / 2;

// Each thread has its own cyclic pool: a pool shared by threads would hand
// one thread's block, still in use, to another after 32 allocations there.
thread_local ZNArena *cyclicPool = nullptr;
thread_local int cyclicPosition = 0;
// The bytes each slot's block holds: a block is only reallocated to grow.
thread_local size_t cyclicSizes[kCyclicSlots];

NSZone *tempZone() {
    return ZNZone_Temp ? static_cast<NSZone *>(ZNZone_Temp) : NSDefaultMallocZone();
}

void checkLength(size_t length) {
    if (length > kMaxLength)
        [NSException raise:NSMallocException
                    format:@"Cannot allocate %lu bytes of temporary memory", (unsigned long)length];
}

// The zone is kept with the arena: memory allocated before the core's
// temporary zone existed must go back to the default zone.
ZNArena *newArena(int capacity) {
    NSZone *zone = tempZone();
    ZNArena *arena = static_cast<ZNArena *>(NSZoneCalloc(zone, 1, sizeof(ZNArena)));
    arena->blocks = static_cast<void **>(NSZoneCalloc(zone, (NSUInteger)capacity, sizeof(void *)));
    arena->capacity = capacity;
    arena->zone = zone;
    return arena;
}

void freeArena(ZNArena *arena) {
    NSZone *zone = static_cast<NSZone *>(arena->zone);
    for (int32_t i = 0; i < arena->count; i++)
        NSZoneFree(zone, arena->blocks[i]);
    NSZoneFree(zone, arena->blocks);
    NSZoneFree(zone, arena);
}

void *arenaAlloc(ZNArena *arena, size_t length) {
    checkLength(length);
    NSZone *zone = static_cast<NSZone *>(arena->zone);
    if (arena->count == arena->capacity) {
        if (arena->capacity > INT32_MAX / 2)
            [NSException raise:NSMallocException format:@"Temporary arena is full"];
        int32_t capacity = arena->capacity * 2;
        arena->blocks = static_cast<void **>(
            NSZoneRealloc(zone, arena->blocks, (NSUInteger)capacity * sizeof(void *)));
        arena->capacity = capacity;
    }
    void *block = NSZoneCalloc(zone, 1, length ? length : 1);
    arena->blocks[arena->count++] = block;
    return block;
}

// Frees the pool when its thread ends.  The pool pointer itself is plain
// thread storage, so a pool made after this ran (by exit handlers of the
// main thread) is simply left to the process's end.
struct CyclicPoolReleaser {
    ~CyclicPoolReleaser() {
        if (cyclicPool)
            freeArena(cyclicPool);
        cyclicPool = nullptr;
        memset(cyclicSizes, 0, sizeof cyclicSizes);
    }
};
thread_local CyclicPoolReleaser cyclicPoolReleaser;
thread_local bool cyclicPoolReleaserArmed = false;

ZNArena *threadCyclicPool() {
    if (!cyclicPool) {
        cyclicPool = newArena(kCyclicSlots);
        if (!cyclicPoolReleaserArmed) {
            cyclicPoolReleaserArmed = true;
            (void)&cyclicPoolReleaser;
        }
    }
    return cyclicPool;
}
} // namespace

extern "C" void *ZNTemp_Bytes(size_t length) {
    checkLength(length);
    NSMutableData *data = [NSMutableData dataWithLength:length ? length : 1];
    return [data mutableBytes];
}

extern "C" void ZNArena_Push(int capacity) {
    ZNThreadState *record = ZNThread_State();
    if (!record)
        [NSException raise:NSMallocException format:@"Cannot create the thread's record"];
    ZNArena *arena = newArena(capacity < 1 ? kDefaultArenaCapacity : capacity);
    arena->previous = record->arenas;
    record->arenas = arena;
}

extern "C" void ZNArena_Pop(void) {
    ZNThreadState *record = ZNThread_Find();
    ZNAssert(record != nullptr && record->arenas != nullptr);
    if (!record || !record->arenas)
        return;
    ZNArena *arena = record->arenas;
    record->arenas = arena->previous;
    freeArena(arena);
}

extern "C" void *ZNTemp_Alloc(size_t length) {
    ZNThreadState *record = ZNThread_Find();
    if (record && record->arenas)
        return arenaAlloc(record->arenas, length);
    return ZNTemp_Cyclic(length);
}

extern "C" void *ZNTemp_Cyclic(size_t length) {
    checkLength(length);
    size_t total = length + kCyclicExtra;
    if (ZNOpt_LeakWarn)
        ZNWarning("cyc malloc [%lu]", (unsigned long)total);
    ZNArena *pool = threadCyclicPool();
    NSZone *zone = static_cast<NSZone *>(pool->zone);
    if (cyclicPosition >= kCyclicSlots)
        cyclicPosition = 0;
    void *&slot = pool->blocks[cyclicPosition];
    size_t &held = cyclicSizes[cyclicPosition];
    if (!slot) {
        slot = NSZoneMalloc(zone, total);
        pool->count++;
        held = total;
    } else if (held < total) {
        slot = NSZoneRealloc(zone, slot, total);
        held = total;
    }
    memset(slot, 0, total);
    cyclicPosition++;
    return slot;
}

// The start-up thread's pool; other threads make theirs on first use.
extern "C" void ZNInit_CyclicPool(void) { threadCyclicPool(); }
