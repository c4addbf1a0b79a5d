// Releasing and emptying autorelease pools whose objects may raise in
// -release or -dealloc (script methods can): the exception becomes a
// warning and the pool goes on with the objects after it.

#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/Bridge/ZNSend.h>

#include "ZNRuntime.h"

namespace {

// Each attempt takes at least the object whose release raised out of the
// pool (GNUstep clears its slot before sending -release); a pool with more
// raising objects than this is given up on.
constexpr int kMaxAttempts = 10000;

void warn(id raised) {
    // Its text first: the raised object may sit in the pool that goes next.
    if (ZNId_IsKindOf(raised, [NSException class]))
        ZNWarning("Exception while an autorelease pool was emptied: %s: %s",
                  [[(NSException *)raised name] UTF8String],
                  [[(NSException *)raised reason] UTF8String]);
    else
        ZNWarning("Exception while an autorelease pool was emptied: %s", ZNId_Name(raised));
}

// An exception that leaves -dealloc or -emptyPool leaves the pool in place
// (it is cached only once emptied): the same call goes on where it stopped.
template <class F> int untilDone(F &&step) {
    int raisedCount = 0;
    for (int attempt = 0; attempt < kMaxAttempts; attempt++) {
        id raised = ZNGuard(step);
        if (!raised)
            return raisedCount;
        raisedCount++;
        warn(raised);
    }
    return raisedCount;
}

} // namespace

extern "C" int ZNSend_ReleasePool(id pool) {
    if (!pool)
        return 0;
    return untilDone([pool] { [(NSAutoreleasePool *)pool release]; });
}

extern "C" int ZNSend_EmptyPool(id pool) {
    if (!pool)
        return 0;
    return untilDone([pool] { [(NSAutoreleasePool *)pool emptyPool]; });
}

extern "C" long ZNSend_PoolObjectCount(id pool) {
    if (!pool)
        return 0;
    long count = ZNRt_PoolObjectCount(pool);
    return count >= 0 ? count : (long)[(NSAutoreleasePool *)pool autoreleaseCount];
}

extern "C" const unsigned *ZNSend_PoolCountAddress(id pool) { return ZNRt_PoolCountAddress(pool); }
