// The value of a counterpart's "selfObject": the object's address, marked
// as the bridge's own, holding no retain (KelPerlObject.cpp).
#ifndef KELPERL_KELPERLSELFVALUE_H
#define KELPERL_KELPERLSELFVALUE_H

#include "interp/KelPerlPerl.h"

// A new read-only self value of the object.
SV *KelPerl_NewSelfValue(pTHX_ id object);
bool KelPerl_IsSelfValue(pTHX_ SV *value);
// Its object; nil with *dead set once the object is freed.
id KelPerl_SelfValueObject(pTHX_ SV *value, bool *dead);
// The object is being freed: the value names no object from now on.
void KelPerl_MarkSelfValueDead(pTHX_ SV *value);

#endif
