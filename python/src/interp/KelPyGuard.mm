// What a guarded call keeps of a raise until its guard goes.
#include "interp/KelPyGuard.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNLog.h>

void KelPyGuard::keep(id raised) {
    if (!pool_) {
        pool_ = [NSAutoreleasePool new];
        raised_ = raised;
        return;
    }
    // A second raise under the same guard: the first goes with the pool.
    [raised_ autorelease];
    raised_ = raised;
}

KelPyGuard::~KelPyGuard() {
    if (!pool_)
        return;
    if (id raised = ZNGuard([this] { [(NSAutoreleasePool *)pool_ release]; }))
        ZNWarning("KelPy: exception while an autorelease pool was emptied: %s: %s",
                  [[raised name] UTF8String], [[raised reason] UTF8String]);
    [raised_ release];
}
