// Code that extends an object runs with the object's instance variables
// visible as global variables, as method bodies see them as locals.
#import <Foundation/Foundation.h>

#include "vars/KelTclVars.h"
#include <KelCore/ZNException.h>
#import <KelTcl/ZNKelTclInterp.h>

@implementation ZNKelTclInterp (IvarScope)

// The caller has bound the global self to the object.
- (id)_extendObject:(id)object withSourceCode:(NSString *)code {
    (void)object;
    Tcl_Interp *interp = [self tclInterp];
    Tcl_Obj *bound =
        interp ? KelTclVars_BindIvars(interp, [code UTF8String], TCL_GLOBAL_ONLY) : NULL;
    id result = nil;
    id failure = ZNGuard([&] { result = [self evalString:code]; });
    // The stand-in globals go; their values live on in the ivars.
    if (bound && [self tclInterp])
        KelTclVars_UnbindIvars(interp, bound, TCL_GLOBAL_ONLY);
    if (failure)
        ZNException_Reraise(failure);
    return result;
}

@end
