// The bridge's Perl side: Perl's headers and the units that use them.
// Only plain C++ files include this (Perl's macros clash with GNUstep's).
#ifndef KELPERL_KELPERLPERL_H
#define KELPERL_KELPERLPERL_H

#ifdef __OBJC__
#error "Perl's headers are for the bridge's C++ files only"
#endif

#define PERL_NO_GET_CONTEXT
#include <EXTERN.h>
#include <XSUB.h>
#include <perl.h>

#include <KelCore/ZNDStr.h>
#include <KelPerl/KelPerl.h>

// ---- Per-process state (KelPerlState.cpp) ----

// The interpreter the bridge serves; a thread's clone is not it.
PerlInterpreter *KelPerl_OwnerInterp(void);
void KelPerl_SetOwnerInterp(PerlInterpreter *interp);
// Croaks "<name>: ..." when the running interpreter is not the bridge's.
void KelPerl_CheckInterp(pTHX_ const char *name);
// Cached stashes of the bridge's packages (created when missing).
HV *KelPerl_ObjectStash(pTHX);
HV *KelPerl_MagicStash(pTHX);
HV *KelPerl_ConfigStash(pTHX);
// Registers an XSUB with the bridge's file name.
CV *KelPerl_NewXS(pTHX_ const char *name, XSUBADDR_t function);

// ---- Object references (KelPerlRefs.cpp) ----
void KelPerl_InitObjectTable(void);
void KelPerl_RegisterRefXSubs(pTHX);
// A new mortal object reference; NULL with the message on failure.
SV *KelPerl_NewMortalObjectSV(pTHX_ id object, ZNDStr *err);
// True for a reference to one of the bridge's own shared integers.
bool KelPerl_IsObjectRef(pTHX_ SV *value);

// ---- Conversions (KelPerlConvert.cpp), errors, configuration, tie ----
void KelPerl_RegisterConvertXSubs(pTHX);
void KelPerl_InitConfig(pTHX);
void KelPerl_RegisterMagicXSubs(pTHX);
void KelPerl_RetainValue(pTHX_ SV *value);
void KelPerl_AutoreleaseValue(pTHX_ SV *value);
// The storage of a hash tied to the retaining tie, or NULL.
HV *KelPerl_MagicHashStorage(pTHX_ HV *hash);

// A mortal copy of the value, its get-magic (and with `stringify` its
// string form) run inside an eval; NULL with the die's text appended.
SV *KelPerl_EvalCopy(pTHX_ SV *value, bool stringify, ZNDStr *err);
void KelPerl_InitEvalHelpers(pTHX);

// Croaks with `prefix` and the message (the message is copied first).
[[noreturn]] void KelPerl_CroakDStr(pTHX_ const char *prefix, ZNDStr *err);
// The exception's message (KelPerl_ErrorFromException's text) as a new mortal value.
SV *KelPerl_ExceptionMessage(pTHX_ const char *prefix, id exception);
// Croaks the guarded send's exception (KelPerl_ErrorFromException), freeing `err` first.
[[noreturn]] void KelPerl_CroakException(pTHX_ const char *prefix, id exception, ZNDStr *err);

#endif
