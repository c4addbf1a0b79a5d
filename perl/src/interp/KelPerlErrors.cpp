// Errors between Perl and Objective-C: exceptions become croaks, Perl
// errors become exceptions, and the core's warnings become Perl warnings.
// Messages are copied into Perl values before any croak: croak jumps.
#include "interp/KelPerlObjC.h"
#include "interp/KelPerlPerl.h"
#include "objects/KelPerlRefs.h"
#include "convert/KelPerlConvert.h"

namespace {

SV *exceptionMessage(pTHX_ const char *prefix, id exception);

} // namespace

SV *KelPerl_ExceptionMessage(pTHX_ const char *prefix, id exception) {
    return exceptionMessage(aTHX_ prefix, exception);
}

namespace {

SV *newText(pTHX_ const char *text, size_t length) {
    SV *sv = newSVpvn(text, length);
    if (!is_utf8_invariant_string(reinterpret_cast<const U8 *>(text), length))
        SvUTF8_on(sv);
    return sv;
}

// The exception's message as a new mortal Perl string.
SV *exceptionMessage(pTHX_ const char *prefix, id exception) {
    const char *reason = KelPerlObjC_ExceptionReason(exception);
    if (KelPerlObjC_IsPerlException(exception))
        return sv_2mortal(newText(aTHX_ reason, strlen(reason)));
    SV *text = sv_2mortal(newSVpvs(""));
    if (prefix && *prefix)
        sv_catpvf(text, "%s: ", prefix);
    sv_catpv(text, KelPerlObjC_ExceptionName(exception));
    sv_catpvs(text, ": ");
    sv_catpv(text, reason);
    if (!is_utf8_invariant_string(reinterpret_cast<const U8 *>(SvPVX(text)), SvCUR(text)))
        SvUTF8_on(text);
    return text;
}

} // namespace

SV *KelPerl_DStrMessage(pTHX_ const char *prefix, ZNDStr *err) {
    SV *text = sv_2mortal(newSVpvs(""));
    if (prefix)
        sv_catpvf(text, "%s: ", prefix);
    if (err) {
        const char *message = ZNDStr_String(err);
        sv_catpv(text, message ? message : "");
        ZNDStr_Clear(err);
    }
    if (!is_utf8_invariant_string(reinterpret_cast<const U8 *>(SvPVX(text)), SvCUR(text)))
        SvUTF8_on(text);
    return text;
}

void KelPerl_CroakDStr(pTHX_ const char *prefix, ZNDStr *err) {
    croak_sv(KelPerl_DStrMessage(aTHX_ prefix, err));
}

void KelPerl_CroakException(pTHX_ const char *prefix, id exception, ZNDStr *err) {
    SV *text = exceptionMessage(aTHX_ prefix, exception);
    if (err)
        ZNDStr_Clear(err);
    croak_sv(text);
}

extern "C" void KelPerl_ErrorFromException(const char *prefix, id exception) {
    dTHX;
    croak_sv(exceptionMessage(aTHX_ prefix, exception));
}

extern "C" void KelPerl_ClearError(void) {
    dTHX;
    sv_setpvs(ERRSV, "");
}

extern "C" id KelPerl_ExceptionFromError(void) {
    dTHX;
    SV *error = ERRSV;
    // A reference is not asked: its truth may be overloaded, and die.
    if (!SvROK(error) && !SvTRUE_nomg(error))
        Perl_warn(aTHX_ "internal check: no Perl error to report");
    if (KelPerl_IsObjectRef(aTHX_ error)) {
        int failed = 0;
        id object = KelPerl_UnwrapIdRaw(error, nullptr, &failed);
        if (!failed && KelPerlObjC_IsException(object)) {
            KelPerlObjC_Retain(object);
            KelPerlObjC_Autorelease(object);
            return object;
        }
    }
    // The string form of an object may run Perl code: it runs inside an eval.
    SV *text = error;
    if (SvROK(error) || SvGMAGICAL(error)) {
        ZNDStr err;
        ZNDStr_Init(&err);
        // The eval sets $@: the error is kept and put back.
        SV *saved = sv_2mortal(newSVsv(error));
        text = KelPerl_EvalCopy(aTHX_ saved, true, &err);
        sv_setsv(ERRSV, saved);
        error = ERRSV;
        if (!text)
            text = sv_2mortal(newSVpvf("%s object", sv_reftype(SvRV(error), 1)));
        ZNDStr_Clear(&err);
    }
    STRLEN length = 0;
    const char *chars = SvPV_nomg(text, length);
    return KelPerlObjC_NewPerlException(chars, length, SvUTF8(text));
}

extern "C" void KelPerl_Warning(const char *format, va_list args) {
    if (!KelPerl_Current()) {
        vfprintf(stderr, format, args);
        fputc('\n', stderr);
        return;
    }
    dTHX;
    ZNDStr text;
    ZNDStr_Init(&text);
    ZNDStr_VAppendf(&text, format, args);
    SV *message = sv_2mortal(newSVpv(ZNDStr_String(&text), 0));
    ZNDStr_Clear(&text);
    Perl_warn(aTHX_ "%" SVf, SVfARG(message));
}
