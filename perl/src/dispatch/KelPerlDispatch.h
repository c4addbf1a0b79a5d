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
// A plain send from Perl, as the send entry's direct step sees it: a send
// that reaches a Perl method of the running interpreter runs it at once,
// with the frame and coercions of a call through the runtime.  The entry
// asks the step only while its send cache holds no method known to be
// compiled, so a compiled method is looked up once a send.  The sender
// arms the step (KelPerlNesting::direct) for its own values alone; after
// a run, `ran` is set, the result is the entry's (a new reference in its
// result slot; null for void), `exitStatus` holds the status of an exit
// the method called and `exception` the NSException it died with
// (autoreleased).
struct KelPerlDirectSend {
    PerlInterpreter *interp;
    void **values; // the send's, which the step is shown
    bool ran;
    int exitStatus; // -1: none
    id exception;
};

extern "C" void KelPerl_InitMethodSupport(void);
extern "C" Class KelPerl_LoadClass(const char *name);

#endif
