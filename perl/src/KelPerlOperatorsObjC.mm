// Foundation work of the operators on object references (isEqual:), as a
// plain C call.
#include "KelPerlOperatorsObjC.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>

int KelPerlObjC_IsEqual(id first, id second, id *raised) {
    BOOL equal = NO;
    *raised = ZNGuard([&] { equal = [first isEqual:second]; });
    return *raised ? -1 : equal ? 1 : 0;
}
