// Foundation work of the operators on object references (isEqual:), as a
// plain C call.
#include "objects/KelPerlOperatorsObjC.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>
#include <objc/runtime.h>

int KelPerlObjC_IsEqual(id first, id second, id *raised) {
    *raised = nil;
    // An object of a class not rooted in NSObject may lack -isEqual:: identity.
    if (!first)
        return 0;
    if (!class_respondsToSelector(object_getClass(first), @selector(isEqual:)))
        return first == second ? 1 : 0;
    BOOL equal = NO;
    *raised = ZNGuard([&] { equal = [first isEqual:second]; });
    return *raised ? -1 : equal ? 1 : 0;
}
