// The bridge's own autorelease pools: their release runs inside the
// exception helper, and a -release that raises while a pool is emptied
// loses neither the pool nor the objects after it.
#include "objects/KelTclValuesPrivate.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

namespace {

// Each attempt takes at least the object whose release raised out of the
// pool; a pool of more objects than this that all raise is left as it is.
constexpr int kMaxAttempts = 10000;

Class poolClass() {
    static Class cls = [NSAutoreleasePool class];
    return cls;
}

// Whether the pool is still one of the thread's, found from the current
// pool through GNUstep's parent links (a pool that raised while it was
// emptied stays in place).
bool inUse(NSAutoreleasePool *pool) {
    static Ivar parent = class_getInstanceVariable(poolClass(), "_parent");
    if (!parent)
        return false;
    for (id p = [NSAutoreleasePool currentPool]; p; p = object_getIvar(p, parent))
        if (p == pool)
            return true;
    return false;
}

} // namespace

extern "C" void KelTcl_ReleasePool(id pool) {
    if (!pool)
        return;
    for (int attempt = 0; attempt < kMaxAttempts; attempt++) {
        id raised = ZNGuard([&] { [(NSAutoreleasePool *)pool release]; });
        if (!raised)
            return;
        ZNWarning("Exception while an autorelease pool was emptied: %s: %s",
                  [[raised name] UTF8String], [[raised reason] UTF8String]);
        if (!inUse(pool))
            return;
    }
}
