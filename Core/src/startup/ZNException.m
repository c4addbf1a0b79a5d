/* The exception guard: the only place where exceptions are caught. */

#import <Foundation/Foundation.h>
#include <KelCore/ZNException.h>

#include "ZNRuntimePools.h"

id ZNException_Guard(ZNGuardedFunction function, void *context) {
    @try {
        function(context);
    } @catch (id exception) {
        return [[exception retain] autorelease];
    }
    return nil;
}

ZNPoolMark ZNPool_Mark(void) {
    ZNRtPoolMark place = ZNRt_PoolMark();
    ZNPoolMark mark = {place.pool, place.count};
    return mark;
}

void ZNPool_ReleaseSince(ZNPoolMark mark) {
    ZNRtPoolMark place = {mark.pool, mark.count};
    ZNRt_PoolReleaseSince(place);
}

id ZNException_GuardClean(ZNGuardedFunction function, void *context) {
    ZNRtPoolMark mark = ZNRt_PoolMark();
    id raised = nil;
    @try {
        function(context);
    } @catch (id exception) {
        raised = [exception retain];
    }
    if (raised)
        ZNRt_PoolReleaseSince(mark);
    return raised;
}

void ZNException_Reraise(id exception) {
    if ([exception isKindOfClass:[NSException class]])
        [(NSException *)exception raise];
    @throw exception;
}
