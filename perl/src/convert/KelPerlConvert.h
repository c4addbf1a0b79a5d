// The Perl side of conversions (KelPerlConvert.cpp): the conversion
// functions and the helper subs that copy a value inside an eval.
#ifndef KELPERL_KELPERLCONVERT_H
#define KELPERL_KELPERLCONVERT_H

#include "interp/KelPerlPerl.h"

void KelPerl_RegisterConvertXSubs(pTHX);
// A mortal copy of the value, its get-magic (and with `stringify` its
// string form) run inside an eval; NULL with the die's text appended.
SV *KelPerl_EvalCopy(pTHX_ SV *value, bool stringify, ZNDStr *err);
void KelPerl_InitEvalHelpers(pTHX);

#endif
