// Blessed handles: a C record owned by a read-only Perl integer that shows
// its address, reached through a reference blessed into the record's
// package; the record itself is found through magic of the bridge's own on
// that integer, never through the integer's value.  Two classes: the type
// handles of `Type` and the C data handles of `C`.
#ifndef KELPERL_KELPERLHANDLE_H
#define KELPERL_KELPERLHANDLE_H

#include "KelPerlPerl.h"

#include <KelCore/ZNCFun.h>

struct KelPerlHandle;

struct KelPerlHandleClass {
    const char *package;
    size_t recordSize;
    void (*destroy)(KelPerlHandle *record);                  // may be null
    SV *(*describe)(pTHX_ KelPerlHandle *record, bool repr); // a new value; may be null
};

struct KelPerlHandle {
    const KelPerlHandleClass *cls;
    SV *scalar; // the read-only integer that owns the record
};

// A C type: its encoding and, made on demand, its C name.
struct KelPerlType {
    KelPerlHandle head;
    char *name;     // owned, or null until asked for
    char *encoding; // owned
};

// A C datum: a registry name looked up on use, or a private entry.
struct KelPerlCDatum {
    KelPerlHandle head;
    char *name;         // owned: the registered datum of this name, or null
    ZNCFunEntry *entry; // the registry's (named) or owned (private)
    long count;         // elements of an array from malloc or realloc; 0: one value
    int generation;     // ZNCFun_Generation at the last look-up by name
};

extern const KelPerlHandleClass KelPerl_TypeClass;
extern const KelPerlHandleClass KelPerl_CDatumClass;

// A new zeroed record; `target` becomes a blessed reference to its integer.
KelPerlHandle *KelPerl_NewHandle(pTHX_ const KelPerlHandleClass *cls, SV *target);
// The live record behind `value` (of `cls` when given), or null.
KelPerlHandle *KelPerl_HandleOf(pTHX_ SV *value, const KelPerlHandleClass *cls);
void KelPerl_RegisterHandleXSubs(pTHX);

// ---- Types (KelPerlType.cpp) ----
// Croaks "illegal type: %s" or "illegal type encoding" on bad input.
void KelPerl_TypeSet(pTHX_ KelPerlType *type, const char *name, const char *encoding);
// The C name (made and kept when missing; null with the message in err).
const char *KelPerl_TypeName(KelPerlType *type, ZNDStr *err);
// A new mortal type handle of the encoding or the C name (croaks when bad).
SV *KelPerl_NewTypeSV(pTHX_ const char *name, const char *encoding);
// The encoding a C type name parses to, appended to `out`; 1 with the message instead.
int KelPerl_ParseTypeName(const char *name, ZNDStr *out);
void KelPerl_InitType(pTHX);

// ---- C data (KelPerlCDatum.cpp) ----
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
