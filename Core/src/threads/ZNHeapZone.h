// Named allocation zones over the C heap.
#ifndef KELCORE_ZNHEAPZONE_H
#define KELCORE_ZNHEAPZONE_H

#import <Foundation/NSZone.h>

// A zone named `name` whose blocks are malloc's: they may be reallocated
// and freed through the zone, through NSZoneFromPointer's answer (the
// default zone) or with free().  The zone lives for the process.
NSZone *ZNHeapZone_New(NSString *name);

#endif
