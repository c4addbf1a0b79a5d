// Named allocation zones over the C heap.  GNUstep's own zones
// (NSCreateZone) corrupt themselves when a block is reallocated into a
// freed neighbour, and they hide their blocks from memory checkers.

#import <Foundation/Foundation.h>

#include "threads/ZNHeapZone.h"

#include <stdlib.h>

namespace {

[[noreturn]] void outOfMemory(size_t size) {
    [NSException raise:NSMallocException
                format:@"Cannot allocate %lu bytes of memory", (unsigned long)size];
    abort(); // not reached: the raise does not return
}

void *heapMalloc(NSZone *, size_t size) {
    void *block = malloc(size ? size : 1);
    if (!block)
        outOfMemory(size);
    return block;
}

void *heapRealloc(NSZone *, void *block, size_t size) {
    void *grown = realloc(block, size ? size : 1);
    if (!grown)
        outOfMemory(size);
    return grown;
}

void heapFree(NSZone *, void *block) { free(block); }

// The C heap is never recycled as a whole.
void heapRecycle(NSZone *) {}

BOOL heapCheck(NSZone *) { return YES; }

// The zone is not in GNUstep's list of zones: NSZoneFromPointer names the
// default zone for its blocks, which frees them the same way.
BOOL heapLookup(NSZone *, void *) { return NO; }

struct NSZoneStats heapStats(NSZone *) {
    struct NSZoneStats none = {};
    return none;
}

} // namespace

NSZone *ZNHeapZone_New(NSString *name) {
    NSZone *zone = static_cast<NSZone *>(calloc(1, sizeof(NSZone)));
    if (!zone)
        outOfMemory(sizeof(NSZone));
    zone->malloc = heapMalloc;
    zone->realloc = heapRealloc;
    zone->free = heapFree;
    zone->recycle = heapRecycle;
    zone->check = heapCheck;
    zone->lookup = heapLookup;
    zone->stats = heapStats;
    zone->gran = 0;
    NSSetZoneName(zone, name);
    return zone;
}
