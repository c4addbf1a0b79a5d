// Blessed handles of `Type` and `C`.  The record hangs off the integer as
// magic of this file's own table: a forged blessed integer names no record,
// and a record DESTROY freed early is no longer found.
#include "objects/KelPerlHandle.h"

#include <cstdio>
#include <initializer_list>

namespace {

int freeRecord(pTHX_ SV *, MAGIC *mg);

// The free hook is the one entry set. The table's address also identifies the magic: mg_findext
// matches on it, so extension magic of other code on the same scalar is passed over.
MGVTBL sHandleMagic = {nullptr, nullptr, nullptr, nullptr, freeRecord, nullptr, nullptr, nullptr};

// The class's hook runs while the record is still whole. It must not free the record, whose memory
// came from calloc and goes here.
void release(KelPerlHandle *record) {
    if (record->cls->destroy)
        record->cls->destroy(record);
    free(record);
}

// The integer died without DESTROY (global destruction): the record goes with it.
int freeRecord(pTHX_ SV *, MAGIC *mg) {
    if (mg->mg_ptr) {
        release(reinterpret_cast<KelPerlHandle *>(mg->mg_ptr));
        mg->mg_ptr = nullptr;
    }
    return 0;
}

// Get magic runs first, so a handle read from a tied variable is seen. Null for anything but a
// reference to a blessed scalar that carries the magic.
MAGIC *handleMagic(pTHX_ SV *value) {
    if (!value)
        return nullptr;
    SvGETMAGIC(value);
    if (!SvROK(value))
        return nullptr;
    SV *scalar = SvRV(value);
    if (!SvOBJECT(scalar) || SvTYPE(scalar) != SVt_PVMG)
        return nullptr;
    return mg_findext(scalar, PERL_MAGIC_ext, &sHandleMagic);
}

SV *describe(pTHX_ SV *value, bool repr) {
    KelPerlHandle *record = KelPerl_HandleOf(aTHX_ value, nullptr);
    if (!record)
        return newSVpvs("???");
    if (record->cls->describe)
        return record->cls->describe(aTHX_ record, repr);
    return newSVpvf("[%s@0x%lx]", record->cls->package, (unsigned long)record);
}

XS_INTERNAL(xsDestroy) {
    dXSARGS;
    if (items != 1)
        Perl_croak(aTHX_ "Usage: KelPerlObj::DESTROY(x)");
    MAGIC *mg = handleMagic(aTHX_ ST(0));
    if (mg && mg->mg_ptr) {
        auto *record = reinterpret_cast<KelPerlHandle *>(mg->mg_ptr);
        // Cleared before the release, so that a second DESTROY or the later death of the integer
        // finds no record to free again.
        mg->mg_ptr = nullptr;
        release(record);
    }
    XSRETURN_EMPTY;
}

XS_INTERNAL(xsDescr) {
    dXSARGS;
    if (items < 1)
        Perl_croak(aTHX_ "Usage: KelPerlObj::DESCR(x)");
    ST(0) = sv_2mortal(describe(aTHX_ ST(0), false));
    XSRETURN(1);
}

XS_INTERNAL(xsRepr) {
    dXSARGS;
    if (items < 1)
        Perl_croak(aTHX_ "Usage: KelPerlObj::REPR(x)");
    ST(0) = sv_2mortal(describe(aTHX_ ST(0), true));
    XSRETURN(1);
}

} // namespace

// The caller's record type must begin with KelPerlHandle, and recordSize must cover the whole of
// it.
KelPerlHandle *KelPerl_NewHandle(pTHX_ const KelPerlHandleClass *cls, SV *target) {
    auto *record = static_cast<KelPerlHandle *>(calloc(1, cls->recordSize));
    if (!record)
        Perl_croak(aTHX_ "out of memory");
    record->cls = cls;
    record->scalar = newSVuv(PTR2UV(record));
    sv_magicext(record->scalar, nullptr, PERL_MAGIC_ext, &sHandleMagic,
                reinterpret_cast<const char *>(record), 0);
    sv_setsv(target, &PL_sv_undef);
    // The reference takes over the integer's only count. The copy into target adds a second and
    // dropping ref takes one away, which leaves target as the sole owner.
    SV *ref = newRV_noinc(record->scalar);
    // Blessed before it is made read-only, as Perl refuses to bless a read-only scalar.
    sv_bless(ref, gv_stashpv(cls->package, GV_ADD));
    SvREADONLY_on(record->scalar);
    sv_setsv(target, ref);
    SvREFCNT_dec(ref);
    return record;
}

KelPerlHandle *KelPerl_HandleOf(pTHX_ SV *value, const KelPerlHandleClass *cls) {
    MAGIC *mg = handleMagic(aTHX_ value);
    auto *record = mg ? reinterpret_cast<KelPerlHandle *>(mg->mg_ptr) : nullptr;
    // A record answers only for the integer it was made with, even if another scalar's magic
    // points to it.
    if (!record || record->scalar != SvRV(value))
        return nullptr;
    if (cls && record->cls != cls)
        return nullptr;
    return record;
}

void KelPerl_RegisterHandleXSubs(pTHX) {
    for (const char *package : {"C", "Type"}) {
        char name[32];
        snprintf(name, sizeof name, "%s::DESTROY", package);
        KelPerl_NewXS(aTHX_ name, xsDestroy);
        snprintf(name, sizeof name, "%s::DESCR", package);
        KelPerl_NewXS(aTHX_ name, xsDescr);
        snprintf(name, sizeof name, "%s::stringify", package);
        // Shares the function of DESCR, so both names give the same text.
        KelPerl_NewXS(aTHX_ name, xsDescr);
        snprintf(name, sizeof name, "%s::REPR", package);
        KelPerl_NewXS(aTHX_ name, xsRepr);
    }
}
