// Objects as Perl values: the object references of an interpreter
// (KelPerlRefs.cpp), their operators and the retaining tie.
#ifndef KELPERL_KELPERLREFS_H
#define KELPERL_KELPERLREFS_H

#include "interp/KelPerlPerl.h"

void KelPerl_InitObjectTable(void);
void KelPerl_InitStateObjects(KelPerlState *state);
// Empties a record's table at its interpreter's end, releasing what it retained.
void KelPerl_ClearObjectTable(pTHX_ KelPerlState *state);
// On the interpreter's thread: another thread deallocated the object.
void KelPerl_ForgetFreed(KelPerlState *state, id object);
void KelPerl_RegisterRefXSubs(pTHX);
// A new mortal object reference; NULL with the message on failure.
SV *KelPerl_NewMortalObjectSV(pTHX_ id object, ZNDStr *err);
// A new object reference (KelPerl_WrapId into a new value); NULL with the
// message on failure.
SV *KelPerl_NewObjectRef(pTHX_ id object, ZNDStr *err);
// At the end of a call of Perl, before its FREETMPS: the call's mortal
// object references that nothing else holds become spares.
void KelPerl_RecycleTemps(pTHX_ KelPerlState *state);
// KelPerl_WrapId, but a new integer takes no retain (nor gives one back).
BOOL KelPerl_WrapIdUnowned(pTHX_ SV *target, id object, ZNDStr *err);
// -retain, -release and -dealloc: their receivers are wrapped unowned.
bool KelPerl_IsCountingSelector(SEL selector);
// True for a reference to one of the bridge's own shared integers.
bool KelPerl_IsObjectRef(pTHX_ SV *value);
// The same, with the running interpreter's record already found (or null).
bool KelPerl_IsObjectRefIn(pTHX_ KelPerlState *state, SV *value);
// The object an object reference of the state's interpreter names (0, or 1
// with the message as KelPerl_UnwrapIdRaw gives it, in *failed); false
// for any other value.
bool KelPerl_UnwrapObjectRef(pTHX_ KelPerlState *state, SV *value, id *object, ZNDStr *err,
                             int *failed);

// The operators of KelPerl::Object (KelPerlOperators.cpp).
void KelPerl_InitIdOperators(pTHX);

// The retaining tie (KelPerlMagic.cpp).
void KelPerl_RegisterMagicXSubs(pTHX);
void KelPerl_RetainValue(pTHX_ SV *value);
void KelPerl_AutoreleaseValue(pTHX_ SV *value);
// The storage of a hash tied to the retaining tie, or NULL.
HV *KelPerl_MagicHashStorage(pTHX_ HV *hash);

#endif
