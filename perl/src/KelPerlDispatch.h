// Perl method bodies and incoming calls of Perl methods (KelPerlDispatch.cpp).
#ifndef KELPERL_KELPERLDISPATCH_H
#define KELPERL_KELPERLDISPATCH_H

#include "KelPerlPerl.h"

// A method body: the Perl value to call and the interpreter that runs it.
struct KelPerlBody;

// A new body of `value` (copied) in the running interpreter, one reference for the caller.
KelPerlBody *KelPerl_NewBody(pTHX_ SV *value);
void KelPerl_DropBody(KelPerlBody *body);
// The interpreter ends: the method records holding its bodies lose them.
void KelPerl_ForgetInterpBodies(pTHX);
// Whether a Perl method called from Objective-C is running on this thread.
bool KelPerl_InMethod(void);
void KelPerl_RegisterDefineXSubs(pTHX);

extern "C" void KelPerl_InitMethodSupport(void);
extern "C" Class KelPerl_LoadClass(const char *name);

#endif
