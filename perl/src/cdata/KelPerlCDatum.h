// The package C (KelPerlCDatum.cpp): C data as blessed handles, and
// scalars linked to them.
#ifndef KELPERL_KELPERLCDATUM_H
#define KELPERL_KELPERLCDATUM_H

#include "objects/KelPerlHandle.h"

#include <KelCore/ZNCFun.h>

// A C datum: a registry name looked up on use, or a private entry.
struct KelPerlCDatum {
    KelPerlHandle head;
    char *name;         // owned: the registered datum of this name, or null
    ZNCFunEntry *entry; // the registry's (named) or owned (private)
    long count;         // elements of an array from malloc or realloc; 0: one value
    int generation;     // ZNCFun_Generation at the last look-up by name
};

extern const KelPerlHandleClass KelPerl_CDatumClass;

void KelPerl_CDatumSetName(KelPerlCDatum *datum, const char *name);
// Croaks "illegal encoding" unless a function or a pointer type.
void KelPerl_CDatumSetEntry(pTHX_ KelPerlCDatum *datum, const char *encoding, const char *symbol);
void KelPerl_CDatumSetData(pTHX_ KelPerlCDatum *datum, const char *encoding, void *address,
                           long count);
// The resolved entry; null with the message in `err` (croaks when err is null).
ZNCFunEntry *KelPerl_CDatumEntry(pTHX_ KelPerlCDatum *datum, ZNDStr *err);
// The pointer type a data datum stands for ("^" and the entry's type) into `out`.
void KelPerl_CDatumPointerType(const ZNCFunEntry *entry, ZNDStr *out);
// A new mortal C data handle over `count` elements of `element` at `address`.
SV *KelPerl_NewCDatumSV(pTHX_ const char *element, void *address, long count);
// Ties the scalar variable `name` to the handle `datum`; unties it.
void KelPerl_LinkScalar(pTHX_ const char *name, SV *datum);
void KelPerl_UnlinkScalar(pTHX_ const char *name);
void KelPerl_InitCDatum(pTHX);

#endif
