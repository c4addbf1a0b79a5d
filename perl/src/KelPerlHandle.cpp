// Blessed handles and the C data handles that pointer fetches make.  Only
// records this file made are ever read: a forged blessed integer names no
// record.
#include "KelPerlHandle.h"

#include <mutex>
#include <unordered_set>

namespace {

std::mutex sLock;
std::unordered_set<KelPerlHandle *> *sLive; // never freed: handles may outlive statics

bool isLive(KelPerlHandle *record) {
    std::lock_guard<std::mutex> hold(sLock);
    return sLive && sLive->count(record);
}

void destroyDatum(KelPerlHandle *record) {
    auto *datum = reinterpret_cast<KelPerlCDatum *>(record);
    free(datum->encoding);
    datum->encoding = nullptr;
}

SV *describeDatum(pTHX_ KelPerlHandle *record, bool repr) {
    auto *datum = reinterpret_cast<KelPerlCDatum *>(record);
    SV *text = newSVpvf("%s%s@0x%lx", repr ? "CDatum=" : "",
                        datum->encoding ? datum->encoding : "^v", (unsigned long)datum->address);
    if (datum->count)
        sv_catpvf(text, "[%ld]", datum->count);
    return text;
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
    if (items < 1)
        return;
    KelPerlHandle *record = KelPerl_HandleOf(aTHX_ ST(0), nullptr);
    if (!record)
        return;
    {
        std::lock_guard<std::mutex> hold(sLock);
        sLive->erase(record);
    }
    if (record->cls->destroy)
        record->cls->destroy(record);
    SvIV_set(record->scalar, 0);
    free(record);
    XSRETURN_EMPTY;
}

XS_INTERNAL(xsDescr) {
    dXSARGS;
    if (items < 1)
        croak_xs_usage(cv, "x");
    ST(0) = sv_2mortal(describe(aTHX_ ST(0), false));
    XSRETURN(1);
}

XS_INTERNAL(xsRepr) {
    dXSARGS;
    if (items < 1)
        croak_xs_usage(cv, "x");
    ST(0) = sv_2mortal(describe(aTHX_ ST(0), true));
    XSRETURN(1);
}

// The datum record of a method's first argument, or it croaks.
KelPerlCDatum *datumArgument(pTHX_ I32 items, SV *first) {
    auto *datum =
        items >= 1
            ? reinterpret_cast<KelPerlCDatum *>(KelPerl_HandleOf(aTHX_ first, &KelPerl_CDatumClass))
            : nullptr;
    if (!datum)
        Perl_croak(aTHX_ "not a C datum object");
    return datum;
}

XS_INTERNAL(xsAddress) {
    dXSARGS;
    KelPerlCDatum *datum = datumArgument(aTHX_ items, items >= 1 ? ST(0) : nullptr);
    ST(0) = sv_2mortal(newSVuv(reinterpret_cast<UV>(datum->address)));
    XSRETURN(1);
}

XS_INTERNAL(xsTypeof) {
    dXSARGS;
    KelPerlCDatum *datum = datumArgument(aTHX_ items, items >= 1 ? ST(0) : nullptr);
    ST(0) = sv_2mortal(newSVpv(datum->encoding ? datum->encoding : "^v", 0));
    XSRETURN(1);
}

} // namespace

const KelPerlHandleClass KelPerl_CDatumClass = {"C", sizeof(KelPerlCDatum), destroyDatum,
                                                describeDatum};

KelPerlHandle *KelPerl_NewHandle(pTHX_ const KelPerlHandleClass *cls, SV *target) {
    auto *record = static_cast<KelPerlHandle *>(calloc(1, cls->recordSize));
    if (!record)
        Perl_croak(aTHX_ "out of memory");
    record->cls = cls;
    record->scalar = newSViv(PTR2IV(record));
    {
        std::lock_guard<std::mutex> hold(sLock);
        if (!sLive)
            sLive = new std::unordered_set<KelPerlHandle *>;
        sLive->insert(record);
    }
    sv_setsv(target, &PL_sv_undef);
    SV *ref = newRV_noinc(record->scalar);
    sv_bless(ref, gv_stashpv(cls->package, GV_ADD));
    SvREADONLY_on(record->scalar);
    sv_setsv(target, ref);
    SvREFCNT_dec(ref);
    return record;
}

KelPerlHandle *KelPerl_HandleOf(pTHX_ SV *value, const KelPerlHandleClass *cls) {
    if (!value || !SvROK(value))
        return nullptr;
    SV *scalar = SvRV(value);
    if (!SvOBJECT(scalar) || SvTYPE(scalar) > SVt_PVMG || !SvIOK(scalar))
        return nullptr;
    auto *record = INT2PTR(KelPerlHandle *, SvIVX(scalar));
    if (!isLive(record) || record->scalar != scalar)
        return nullptr;
    if (cls && record->cls != cls)
        return nullptr;
    return record;
}

void KelPerl_CDatumSetData(KelPerlCDatum *datum, const char *encoding, void *address, long count) {
    free(datum->encoding);
    datum->encoding = strdup(encoding ? encoding : "^v");
    datum->address = address;
    datum->count = count;
}

KelPerlCDatum *KelPerl_CDatumEntry(KelPerlCDatum *datum, ZNDStr *err) {
    if (!datum->encoding) {
        ZNDStr_Append(err, "C datum has no type", -1);
        return nullptr;
    }
    return datum;
}

void KelPerl_RegisterHandleXSubs(pTHX) {
    KelPerl_NewXS(aTHX_ "C::DESTROY", xsDestroy);
    KelPerl_NewXS(aTHX_ "C::DESCR", xsDescr);
    KelPerl_NewXS(aTHX_ "C::stringify", xsDescr);
    KelPerl_NewXS(aTHX_ "C::REPR", xsRepr);
    KelPerl_NewXS(aTHX_ "C::addrof", xsAddress);
    KelPerl_NewXS(aTHX_ "C::typeof", xsTypeof);
}
