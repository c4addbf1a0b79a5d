/* The exception guard: the only place where exceptions are caught. */

#import <Foundation/Foundation.h>
#include <KelCore/ZNException.h>

id ZNException_Guard(ZNGuardedFunction function, void *context) {
    @try {
        function(context);
    } @catch (id exception) {
        return [[exception retain] autorelease];
    }
    return nil;
}

void ZNException_Reraise(id exception) {
    if ([exception isKindOfClass:[NSException class]])
        [(NSException *)exception raise];
    @throw exception;
}
