// References that objects hold on Perl values, each in the interpreter the
// value belongs to.
#include "interp/KelPerlEmbed.h"
#include "interp/KelPerlObjC.h"
#include "interp/KelPerlPerl.h"
#include "objects/KelPerlSVRefs.h"
#include "objects/KelPerlRefs.h"

// Keeps Perl values alive for holders outside Perl, and reads, changes and prints those values. A
// hold reports the interpreter it was taken in, and the matching drop uses that pointer to release
// at once, post the value to the interpreter's thread, or do nothing. The readers, setters and
// printers take no interpreter: they use the one current on the calling thread, which therefore
// has to be the value's own.
void *KelPerlSV_Hold(void *sv, void **interp) {
    *interp = nullptr;
    if (!KelPerl_Current())
        return nullptr;
    dTHX;
    if (!KelPerl_State(aTHX))
        return nullptr;
    *interp = aTHX;
    // Either way the caller owns exactly one reference: an added one on the given value, or the
    // only one on a fresh undef.
    return sv ? SvREFCNT_inc_simple_NN(static_cast<SV *>(sv)) : newSV(0);
}

void KelPerlSV_Drop(void *sv, void *interp) {
    auto *perl = static_cast<PerlInterpreter *>(interp);
    if (!sv)
        return;
    // Another thread hands the value over (nothing to drop once the
    // interpreter ended).
    if (!KelPerl_RunsHere(perl)) {
        (void)KelPerl_PostDrop(perl, static_cast<SV *>(sv));
        // Perl's reference counts are not atomic, so the count is left alone on this thread.
        return;
    }
    if (!KelPerl_InterpIsLive(perl))
        return;
    // Dropping the last reference frees the value and can run a Perl DESTROY, so the owning
    // interpreter is set up first.
    KelPerlInInterp in(perl);
    dTHXa(perl);
    SvREFCNT_dec(static_cast<SV *>(sv));
}

void *KelPerlSV_RunningInterp(void) { return KelPerl_Current(); }

int KelPerlSV_RunsHere(void *interp) {
    return KelPerl_RunsHere(static_cast<PerlInterpreter *>(interp)) ? 1 : 0;
}

int KelPerlSV_PostCounterpartGone(void *interp, void *counterpart) {
    return KelPerl_PostCounterpartGone(static_cast<PerlInterpreter *>(interp),
                                       static_cast<id>(counterpart))
               ? 1
               : 0;
}

int KelPerlSV_InterpIsLive(void *interp) {
    return interp && KelPerl_InterpIsLive(static_cast<PerlInterpreter *>(interp)) ? 1 : 0;
}

const char *KelPerlSV_String(void *value, size_t *length) {
    dTHX;
    SV *sv = static_cast<SV *>(value);
    *length = 0;
    // Bare containers and code are refused, but a reference to one passes and gives its usual
    // text, such as ARRAY(0x...).
    if (!sv || !SvOK(sv) || SvTYPE(sv) == SVt_PVAV || SvTYPE(sv) == SVt_PVHV ||
        SvTYPE(sv) == SVt_PVCV)
        return nullptr;
    STRLEN n = 0;
    // Reading the text as UTF-8 can convert a value in place, so a copy takes the change. The
    // returned text belongs to that mortal copy and goes when Perl frees its temporaries.
    SV *copy = sv_2mortal(newSVsv(sv));
    const char *text = SvPVutf8(copy, n);
    *length = n;
    return text;
}

long long KelPerlSV_Integer(void *value) {
    dTHX;
    SV *sv = static_cast<SV *>(value);
    // Plain scalars sort below SVt_PVAV. Perl's conversion applies: 3.9 gives 3 and "12abc" gives
    // 12.
    return sv && SvOK(sv) && SvTYPE(sv) < SVt_PVAV ? static_cast<long long>(SvIV(sv)) : 0;
}

double KelPerlSV_Number(void *value) {
    dTHX;
    SV *sv = static_cast<SV *>(value);
    return sv && SvOK(sv) && SvTYPE(sv) < SVt_PVAV ? static_cast<double>(SvNV(sv)) : 0;
}

namespace {

void represent(pTHX_ SV *out, SV *sv, int depth);

void representArray(pTHX_ SV *out, AV *array, const char *open, const char *close, int depth) {
    sv_catpv(out, open);
    SSize_t top = av_top_index(array);
    for (SSize_t k = 0; k <= top; k++) {
        if (k)
            sv_catpvs(out, ", ");
        // Fetching without the create flag leaves gaps as they are: an array with only element 2
        // set to 5 prints as [undef, undef, 5].
        SV **item = av_fetch(array, k, 0);
        if (!item || !SvOK(*item))
            sv_catpvs(out, "undef");
        else
            represent(aTHX_ out, *item, depth + 1);
    }
    sv_catpv(out, close);
}

void representHash(pTHX_ SV *out, HV *hash, const char *open, const char *close, int depth) {
    sv_catpv(out, open);
    // This resets the hash's single iterator, so an unfinished each() over the same hash starts
    // again.
    hv_iterinit(hash);
    bool first = true;
    while (HE *entry = hv_iternext(hash)) {
        if (!first)
            sv_catpvs(out, ", ");
        first = false;
        sv_catpvf(out, "'%" SVf "' => ", SVfARG(hv_iterkeysv(entry)));
        SV *item = hv_iterval(hash, entry);
        if (!item || !SvOK(item))
            sv_catpvs(out, "undef");
        else
            represent(aTHX_ out, item, depth + 1);
    }
    sv_catpv(out, close);
}

void represent(pTHX_ SV *out, SV *sv, int depth) {
    // Ends the recursion for data that contains itself: an array holding only a reference to
    // itself prints 101 opening brackets, then the dots.
    if (depth > 100) {
        sv_catpvs(out, "...");
        return;
    }
    if (sv == &PL_sv_undef) {
        sv_catpvs(out, "undef");
        return;
    }
    if (SvROK(sv)) {
        SV *target = SvRV(sv);
        // Tested before the target's type, so that a bridge object prints as its object and not as
        // a plain reference.
        if (KelPerl_IsObjectRef(aTHX_ sv)) {
            ZNDStr err;
            ZNDStr_Init(&err);
            int failed = 0;
            id object = KelPerl_UnwrapId(sv, &err, &failed);
            if (failed)
                sv_catpv(out, ZNDStr_String(&err) ? ZNDStr_String(&err) : "");
            else
                sv_catpv(out, KelPerlObjC_IdText(object));
            ZNDStr_Clear(&err);
        } else if (SvTYPE(target) == SVt_PVAV) {
            // A blessed array or hash prints like an unblessed one, without its package.
            representArray(aTHX_ out, reinterpret_cast<AV *>(target), "[", "]", depth);
        } else if (SvTYPE(target) == SVt_PVHV) {
            representHash(aTHX_ out, reinterpret_cast<HV *>(target), "{", "}", depth);
        } else {
            sv_catsv(out, sv_2mortal(newSVsv(sv)));
        }
        return;
    }
    switch (SvTYPE(sv)) {
    case SVt_PVAV: representArray(aTHX_ out, reinterpret_cast<AV *>(sv), "(", ")", depth); return;
    case SVt_PVHV: representHash(aTHX_ out, reinterpret_cast<HV *>(sv), "(", ")", depth); return;
    default: break;
    }
    if (!SvOK(sv)) {
        sv_catpvs(out, "undef");
    } else if (SvPOK(sv)) {
        // Strings come first: a string "10" that was also used as a number still prints quoted.
        sv_catpvf(out, "'%" SVf "'", SVfARG(sv));
    } else if (SvNOK(sv)) {
        // Fifteen digits print 0.1 as 0.1, where seventeen would give 0.10000000000000001.
        sv_catpvf(out, "%.*g", 15, static_cast<double>(SvNVX(sv)));
    } else if (SvIOK(sv)) {
        // Integers above the signed range are stored unsigned and would print as negative through
        // SvIVX.
        if (SvIsUV(sv))
            sv_catpvf(out, "%" UVuf, SvUVX(sv));
        else
            sv_catpvf(out, "%" IVdf, SvIVX(sv));
    } else {
        sv_catsv(out, sv_2mortal(newSVsv(sv)));
    }
}

} // namespace

void *KelPerlSV_Representation(void *value) {
    dTHX;
    SV *sv = static_cast<SV *>(value);
    // A scalar that never held a value gives NULL, while one that was set and then undefined
    // prints as undef.
    if (!sv || (SvTYPE(sv) == SVt_NULL && sv != &PL_sv_undef))
        return nullptr;
    SV *out = newSVpvs("");
    represent(aTHX_ out, sv, 0);
    return out;
}

void *KelPerlSV_Description(const char *className, const void *object, void *value) {
    dTHX;
    SV *sv = static_cast<SV *>(value);
    size_t length = 0;
    const char *text = KelPerlSV_String(sv, &length);
    return newSVpvf("<%s:0x%lx \"%s\"(0x%lx: t=%d, rc=%d%s)>", className, (unsigned long)object,
                    text ? text : "", (unsigned long)sv, sv ? static_cast<int>(SvTYPE(sv)) : 0,
                    sv ? static_cast<int>(SvREFCNT(sv)) : 0, sv && SvTEMP(sv) ? " MORTAL" : "");
}

int KelPerlSV_RefCount(void *sv) {
    return sv ? static_cast<int>(SvREFCNT(static_cast<SV *>(sv))) : 0;
}
int KelPerlSV_Type(void *sv) { return sv ? static_cast<int>(SvTYPE(static_cast<SV *>(sv))) : 0; }
int KelPerlSV_IsMortal(void *sv) { return sv && SvTEMP(static_cast<SV *>(sv)) ? 1 : 0; }
int KelPerlSV_IsReadOnly(void *sv) { return sv && SvREADONLY(static_cast<SV *>(sv)) ? 1 : 0; }
void KelPerlSV_SetReadOnly(void *sv, int on) {
    if (on)
        SvREADONLY_on(static_cast<SV *>(sv));
    else
        SvREADONLY_off(static_cast<SV *>(sv));
}
void KelPerlSV_Copy(void *sv, void *from) {
    dTHX;
    // A read-only target makes this and the setters below croak.
    sv_setsv(static_cast<SV *>(sv), from ? static_cast<SV *>(from) : &PL_sv_undef);
}
void KelPerlSV_SetString(void *sv, const char *text) {
    dTHX;
    sv_setpv(static_cast<SV *>(sv), text);
    // Without the flag Perl would count each byte of a multibyte character as a character.
    SvUTF8_on(static_cast<SV *>(sv));
}
void KelPerlSV_SetInteger(void *sv, long long value) {
    dTHX;
    sv_setiv(static_cast<SV *>(sv), static_cast<IV>(value));
}
void KelPerlSV_SetNumber(void *sv, double value) {
    dTHX;
    sv_setnv(static_cast<SV *>(sv), value);
}
void KelPerlSV_Inc(void *sv) { SvREFCNT_inc_simple_void(static_cast<SV *>(sv)); }
// Unlike KelPerlSV_Drop, this releases at once with no thread or liveness check, so it belongs on
// the interpreter's own thread.
void KelPerlSV_Dec(void *sv) {
    dTHX;
    SvREFCNT_dec(static_cast<SV *>(sv));
}
