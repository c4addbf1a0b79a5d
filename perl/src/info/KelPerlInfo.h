// The packages Type (KelPerlType.cpp) and Info (KelPerlInfo.cpp): C types
// as blessed handles, and introspection from Perl.
#ifndef KELPERL_KELPERLINFO_H
#define KELPERL_KELPERLINFO_H

#include "objects/KelPerlHandle.h"

// A C type: its encoding and, made on demand, its C name.
struct KelPerlType {
    KelPerlHandle head;
    char *name;     // owned, or null until asked for
    char *encoding; // owned
};

extern const KelPerlHandleClass KelPerl_TypeClass;

// Croaks "illegal type: %s" or "illegal type encoding" on bad input.
void KelPerl_TypeSet(pTHX_ KelPerlType *type, const char *name, const char *encoding);
// The C name (made and kept when missing; null with the message in err).
const char *KelPerl_TypeName(KelPerlType *type, ZNDStr *err);
// A new mortal type handle of the encoding or the C name (croaks when bad).
SV *KelPerl_NewTypeSV(pTHX_ const char *name, const char *encoding);
// The encoding a C type name parses to, appended to `out`; 1 with the message instead.
int KelPerl_ParseTypeName(const char *name, ZNDStr *out);
// The packages' functions, at boot.
void KelPerl_InitType(pTHX);
void KelPerl_InitInfo(pTHX);

#endif
