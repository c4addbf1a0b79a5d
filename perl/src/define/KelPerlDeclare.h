// Declarations and introspection from Perl: the Perl functions of
// KelPerl::cimp and friends (KelPerlDeclare.cpp) and of the package Info
// (KelPerlInfo.cpp), and their Foundation side (KelPerlDeclareObjC.mm).
#ifndef KELPERL_KELPERLDECLARE_H
#define KELPERL_KELPERLDECLARE_H

#include <KelCore/ZNDStr.h>

// Loads the declaration file `name` from the standard places; 0, or 1 with
// "exception name: reason" in `err`.
int KelPerlDeclare_Cimp(const char *name, ZNDStr *err);

#ifndef __OBJC__
#include "interp/KelPerlPerl.h"
void KelPerl_InitDeclare(pTHX);
#endif

#endif
