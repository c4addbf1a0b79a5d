// Classes, categories and methods defined from Perl (KelPerlDefine.cpp).
#ifndef KELPERL_KELPERLDEFINE_H
#define KELPERL_KELPERLDEFINE_H

#include "interp/KelPerlPerl.h"

void KelPerl_RegisterDefineXSubs(pTHX);

#endif
