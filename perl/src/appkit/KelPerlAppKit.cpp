// The package AppKit: a graphical application from a Perl program (load,
// run, after, browse, interact).  Scheduled subs are kept in
// %AppKit::_pending until the run loop calls them.
#include "appkit/KelPerlAppKit.h"
#include "interp/KelPerlPerl.h"
#include "appkit/KelPerlAppKitPerl.h"

#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>

#include <cstdio>

namespace {

// The last key handed out for a pending sub. keep() raises it before use, so keys start at 1 and 0
// stays free to mean "no sub" in xsRun and fail().
unsigned long sNextPending;

// The test looks at what the reference points to, so a blessed code reference passes, while a
// sub's name given as a string does not.
bool isCode(pTHX_ SV *value) { return SvROK(value) && SvTYPE(SvRV(value)) == SVt_PVCV; }

// The sub, kept in the hash until the run loop calls it; its key.
unsigned long keep(pTHX_ SV *code) {
    // The largest 64-bit value has 20 digits, so 32 bytes hold any key.
    char key[32];
    int length = snprintf(key, sizeof key, "%lu", ++sNextPending);
    (void)hv_store(get_hv("AppKit::_pending", GV_ADD), key, length, newSVsv(code), 0);
    return sNextPending;
}

// The Perl code that calls it once.
const char *callText(pTHX_ unsigned long key) {
    // For key 3 the text is "(delete $AppKit::_pending{3})->()". The delete hands back the sub
    // while taking it out of the hash, so it runs once and the hash no longer keeps it alive. The
    // text belongs to a mortal and lasts only until the current temporaries are freed.
    return SvPV_nolen(sv_2mortal(newSVpvf("(delete $AppKit::_pending{%lu})->()", key)));
}

// Croaks with the message; the sub under `key` (0: none) was never scheduled.
[[noreturn]] void fail(pTHX_ ZNDStr *err, unsigned long key) {
    // The key must be printed with the same format as in keep(), or the delete would miss the
    // entry.
    if (key) {
        char text[32];
        int length = snprintf(text, sizeof text, "%lu", key);
        (void)hv_delete(get_hv("AppKit::_pending", GV_ADD), text, length, G_DISCARD);
    }
    KelPerl_CroakDStr(aTHX_ nullptr, err);
}

XS_INTERNAL(xsAfter) {
    dXSARGS;
    if (items < 1 || items > 2 || !isCode(aTHX_ ST(0)))
        croak_xs_usage(cv, "sub[,delay]");
    float delay = items > 1 ? static_cast<float>(SvNV(ST(1))) : 0.0f;
    // Written as a negation so that NaN becomes 0 along with the negative delays.
    if (!(delay > 0))
        delay = 0;
    unsigned long key = keep(aTHX_ ST(0));
    ZNDStr err;
    ZNDStr_Init(&err);
    if (!KelPerlAppKit_Schedule(aTHX, callText(aTHX_ key), delay, &err))
        fail(aTHX_ & err, key);
    XSRETURN_EMPTY;
}

XS_INTERNAL(xsRun) {
    dXSARGS;
    if (items > 2)
        croak_xs_usage(cv, "[sub[,flags]]");
    Class cls = KelPerlAppKit_ApplicationClass();
    if (!cls)
        Perl_croak(aTHX_ "AppKit not loaded");
    HV *flags = nullptr;
    if (items > 1 && SvOK(ST(1))) {
        SV *value = ST(1);
        // The flags may be a hash reference or a hash itself; anything else is a usage error.
        if (SvROK(value))
            value = SvRV(value);
        if (SvTYPE(value) != SVt_PVHV)
            croak_xs_usage(cv, "[sub[,flags]]");
        flags = reinterpret_cast<HV *>(value);
    }
    if (items > 0 && SvOK(ST(0)) && !isCode(aTHX_ ST(0)))
        croak_xs_usage(cv, "[sub[,flags]]");
    const char *nib = "ZNApplication";
    ZNDStr err;
    ZNDStr_Init(&err);
    if (SV **value = flags ? hv_fetchs(flags, "class", 0) : nullptr) {
        int failed = 0;
        cls = KelPerl_SVToClass(*value, &err, &failed, 0);
        if (failed)
            fail(aTHX_ & err, 0);
        ZNAssert(cls != Nil);
        if (!KelPerlAppKit_IsApplicationClass(cls))
            Perl_croak(aTHX_ "class is not an NSApplication");
    }
    if (SV **value = flags ? hv_fetchs(flags, "nib", 0) : nullptr)
        nib = SvPV_nolen(*value);
    // The sub is stored only after the checks on the flags, so a croak there leaves no entry
    // behind. From here on a failure has to go through fail() with the key.
    unsigned long key = items > 0 && SvOK(ST(0)) ? keep(aTHX_ ST(0)) : 0;
    // The run loop calls back into Perl, which may use or move the argument stack. The stack
    // pointer is therefore published before the call and read again after it.
    PUTBACK;
    if (!KelPerlAppKit_Run(aTHX, cls, nib, key ? callText(aTHX_ key) : nullptr, &err))
        fail(aTHX_ & err, key);
    SPAGAIN;
    XSRETURN_EMPTY;
}

XS_INTERNAL(xsLoad) {
    dXSARGS;
    if (items != 0)
        croak_xs_usage(cv, "");
    XSRETURN_IV(KelPerlAppKit_Load() ? 1 : 0);
}

XS_INTERNAL(xsBrowse) {
    dXSARGS;
    if (items > 2)
        Perl_croak(aTHX_ "Usage: AppKit::browse(obj)");
    id objects[2] = {nil, nil};
    ZNDStr err;
    ZNDStr_Init(&err);
    // Missing arguments stay nil. A failed conversion is told from nil by its own marker,
    // ZNID_FAILED.
    for (I32 k = 0; k < items; k++) {
        objects[k] = KelPerl_IdFromSVAuto(ST(k), &err);
        if (objects[k] == ZNID_FAILED)
            fail(aTHX_ & err, 0);
    }
    if (!KelPerlAppKit_Browse(objects[0], objects[1], &err))
        fail(aTHX_ & err, 0);
    XSRETURN_EMPTY;
}

XS_INTERNAL(xsInteract) {
    dXSARGS;
    if (items != 0)
        croak_xs_usage(cv, "");
    ZNDStr err;
    ZNDStr_Init(&err);
    if (!KelPerlAppKit_Interact(&err))
        fail(aTHX_ & err, 0);
    XSRETURN_EMPTY;
}

} // namespace

void KelPerl_InitAppKit(pTHX) {
    // A string set on a sub is its prototype. "&;$" lets a caller write a bare block followed by
    // the optional argument, as in AppKit::after { ... } 2, provided the sub exists when that code
    // is compiled.
    sv_setpv(reinterpret_cast<SV *>(KelPerl_NewXS(aTHX_ "AppKit::after", xsAfter)), "&;$");
    sv_setpv(reinterpret_cast<SV *>(KelPerl_NewXS(aTHX_ "AppKit::run", xsRun)), "&;$");
    KelPerl_NewXS(aTHX_ "AppKit::load", xsLoad);
    KelPerl_NewXS(aTHX_ "AppKit::browse", xsBrowse);
    KelPerl_NewXS(aTHX_ "AppKit::interact", xsInteract);
}
