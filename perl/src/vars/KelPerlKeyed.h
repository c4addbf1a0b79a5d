// Keyed access from Perl (KelPerlKeyed.cpp): the tie functions of
// KelPerl::Object, ivar_get and ivar_set.
#ifndef KELPERL_KELPERLKEYED_H
#define KELPERL_KELPERLKEYED_H

#include "interp/KelPerlPerl.h"

void KelPerl_RegisterKeyedXSubs(pTHX);

#endif
