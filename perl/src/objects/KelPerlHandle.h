// Blessed handles: a C record owned by a read-only Perl integer that shows
// its address, reached through a reference blessed into the record's
// package; the record itself is found through magic of the bridge's own on
// that integer, never through the integer's value.  Two classes: the type
// handles of `Type` (info/KelPerlInfo.h) and the C data handles of `C`
// (cdata/KelPerlCDatum.h).
#ifndef KELPERL_KELPERLHANDLE_H
#define KELPERL_KELPERLHANDLE_H

#include "interp/KelPerlPerl.h"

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

// A new zeroed record; `target` becomes a blessed reference to its integer.
KelPerlHandle *KelPerl_NewHandle(pTHX_ const KelPerlHandleClass *cls, SV *target);
// The live record behind `value` (of `cls` when given), or null.
KelPerlHandle *KelPerl_HandleOf(pTHX_ SV *value, const KelPerlHandleClass *cls);
void KelPerl_RegisterHandleXSubs(pTHX);

#endif
