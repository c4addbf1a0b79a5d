// Perl method bodies and incoming calls of Perl methods (KelPerlDispatch.cpp).
#ifndef KELPERL_KELPERLDISPATCH_H
#define KELPERL_KELPERLDISPATCH_H

#include "interp/KelPerlPerl.h"

// A method body: the Perl value to call and the interpreter that runs it.
struct KelPerlBody;

// A new body of `value` (copied) in the running interpreter, one reference for the caller.
KelPerlBody *KelPerl_NewBody(pTHX_ SV *value);
void KelPerl_DropBody(KelPerlBody *body);
// The errors of the body's sub raise exceptions named "Perl Error" (the
// methods of a package bound to a class), not ZNPerlException.
void KelPerl_BodyRaisesPerlError(KelPerlBody *body);
// The interpreter ends: the method records holding its bodies lose them.
void KelPerl_ForgetInterpBodies(pTHX);
// Drops the bodies this thread's direct sends keep.
void KelPerl_DirectForget(void);
// Whether a Perl method called from Objective-C is running on this thread.
bool KelPerl_InMethod(void);
// A plain send from Perl to a Perl method of the running interpreter, run at
// once with the frame and coercions of a call through the runtime: -1 when
// the send is no such method's (send it through the runtime), 0 with
// *result (a new reference; null for void), 1 with the message in `err`
// (*exitStatus set when the method called exit; *exception when it died
// with an NSException, autoreleased).
int KelPerl_DirectSend(pTHX_ id receiver, SEL selector, SV **args, int n, SV **result, ZNDStr *err,
                       int *exitStatus, id *exception);

extern "C" void KelPerl_InitMethodSupport(void);
extern "C" Class KelPerl_LoadClass(const char *name);

#endif
