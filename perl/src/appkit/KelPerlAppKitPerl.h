// The Perl side of the package AppKit (KelPerlAppKit.cpp).
#ifndef KELPERL_KELPERLAPPKITPERL_H
#define KELPERL_KELPERLAPPKITPERL_H

#include "interp/KelPerlPerl.h"

void KelPerl_InitAppKit(pTHX);

#endif
