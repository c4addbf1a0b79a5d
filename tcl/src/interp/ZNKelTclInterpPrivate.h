/*
 * Methods of the Tcl interpreter class that its own files share: raising a
 * Tcl error as an exception and evaluating code in a scope.
 */
#ifndef KELTCL_ZNKELTCLINTERPPRIVATE_H
#define KELTCL_ZNKELTCLINTERPPRIVATE_H

#import <KelTcl/ZNKelTclInterp.h>

@interface ZNKelTclInterp (EvalPrivate)
- (void)_raiseTclError:(int)rc;
- (int)_evalObj:(Tcl_Obj *)code scope:(id)scope file:(const char *)file;
@end

#endif
