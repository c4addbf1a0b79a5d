// Blessed handles: a C record owned by a read-only Perl integer that holds
// its address, reached through a reference blessed into the record's
// package; and the C data handle of pointer fetches and stores.
#ifndef KELPERL_KELPERLHANDLE_H
#define KELPERL_KELPERLHANDLE_H

#include "KelPerlPerl.h"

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

// A C datum of this bridge: its pointer type, address and element count.
struct KelPerlCDatum {
    KelPerlHandle head;
    char *encoding; // owned, the pointer type ("^i")
    void *address;
    long count;
};

extern const KelPerlHandleClass KelPerl_CDatumClass;

// A new zeroed record; `target` becomes a blessed reference to its integer.
KelPerlHandle *KelPerl_NewHandle(pTHX_ const KelPerlHandleClass *cls, SV *target);
// The live record behind `value` (of `cls` when given), or null.
KelPerlHandle *KelPerl_HandleOf(pTHX_ SV *value, const KelPerlHandleClass *cls);
void KelPerl_CDatumSetData(KelPerlCDatum *datum, const char *encoding, void *address, long count);
// The resolved datum, or null with the message in `err`.
KelPerlCDatum *KelPerl_CDatumEntry(KelPerlCDatum *datum, ZNDStr *err);
void KelPerl_RegisterHandleXSubs(pTHX);

#endif
