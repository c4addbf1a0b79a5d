// The lighter conversions other units choose by mode, and the predicates
// on Perl values that name objects.
#include "interp/KelPerlObjC.h"
#include "interp/KelPerlOptions.h"
#include "interp/KelPerlPerl.h"
#include "objects/KelPerlRefs.h"

#include <KelCore/ZNId.h>
#include <objc/runtime.h>

extern "C" BOOL KelPerl_IsNil(SV *value) {
    dTHX;
    if (!value)
        return YES;
    if (KelPerl_IsObjectRef(aTHX_ value)) {
        // A failed unwrap may also give nil, so the flag is checked too and a broken reference
        // does not count as nil.
        int failed = 0;
        return KelPerl_UnwrapIdRaw(value, nullptr, &failed) == nil && !failed;
    }
    return !SvROK(value) && !SvTRUE_nomg(value);
}

// Wider than KelPerl_IsNil: a reference to a non-nil object passes too.
extern "C" BOOL KelPerl_IsObjectOrFalse(SV *value) {
    dTHX;
    return !value || KelPerl_IsObjectRef(aTHX_ value) || (!SvROK(value) && !SvTRUE_nomg(value));
}

extern "C" BOOL KelPerl_LooksLikeObject(SV *value, int getMagic, int acceptFalse,
                                        int acceptClassNames) {
    dTHX;
    if (!value)
        return NO;
    // Get magic runs here, once, so the later truth test can use the _nomg form and a tied value
    // is not fetched twice.
    if (getMagic)
        SvGETMAGIC(value);
    if (KelPerl_IsObjectRef(aTHX_ value))
        return YES;
    if (SvROK(value))
        return NO;
    if (acceptFalse && !SvTRUE_nomg(value))
        return YES;
    // The string "NSString" passes only when the caller accepts class names and the runtime
    // already knows that class.
    return acceptClassNames && SvPOK(value) && objc_lookUpClass(SvPV_nolen_const(value)) != Nil;
}

extern "C" BOOL KelPerl_SetSVFromId(SV *target, id object, ZNDStr *err) {
    dTHX;
    // An object that merely holds a Perl value is opened and its value copied into the target;
    // other objects get a reference.
    if (KelPerlObjC_Kind(object) == KelPerlKind_PerlSV && !KelPerlObjC_IsForeignValue(object)) {
        SV *held = static_cast<SV *>(KelPerlObjC_ValueSV(object));
        sv_setsv(target, held ? held : &PL_sv_undef);
        return YES;
    }
    return KelPerl_WrapId(target, object, err);
}

extern "C" id KelPerl_SVToIdOrWrap(SV *value, ZNDStr *err, int *failed) {
    dTHX;
    if (failed)
        *failed = 0;
    if (!value)
        return nil;
    SvGETMAGIC(value);
    // Object references and false values go through the unwrapper; the rest, such as 5 or [1, 2],
    // gets an object holding the SV itself.
    if (KelPerl_IsObjectRef(aTHX_ value) || (!SvROK(value) && !SvTRUE_nomg(value)))
        return KelPerl_UnwrapIdRaw(value, err, failed);
    return KelPerlObjC_ValueWithSV(value);
}

namespace {

// A new value, or NULL (freed) with the message when it cannot be made.
SV *newValue(pTHX_ id object, ZNDStr *err, BOOL (*fill)(SV *, id, ZNDStr *)) {
    if (object == ZNID_FAILED) {
        if (err)
            ZNDStr_Append(err, "invalid object", -1);
        return nullptr;
    }
    SV *sv = newSV(0);
    if (!fill(sv, object, err)) {
        SvREFCNT_dec(sv);
        return nullptr;
    }
    return sv;
}

// A new object reference, or NULL with the message.
SV *newObjectRef(pTHX_ id object, ZNDStr *err) {
    if (object == ZNID_FAILED) {
        if (err)
            ZNDStr_Append(err, "invalid object", -1);
        return nullptr;
    }
    return KelPerl_NewObjectRef(aTHX_ object, err);
}

} // namespace

extern "C" SV *KelPerl_NewObjectSV(id object, ZNDStr *err) {
    dTHX;
    return newObjectRef(aTHX_ object, err);
}

extern "C" SV *KelPerl_NewPlainSV(id object, ZNDStr *err) {
    dTHX;
    // ZNID_FAILED is a marker, not an object, so it is ruled out before the object's kind is asked
    // for.
    if (object != ZNID_FAILED && KelPerlOpt_Id2Pl > 2 &&
        KelPerlObjC_Kind(object) == KelPerlKind_PerlSV && !KelPerlObjC_IsForeignValue(object)) {
        SV *held = static_cast<SV *>(KelPerlObjC_ValueSV(object));
        // Hands out the held SV itself with one more reference, so a change through the result
        // shows in the object; KelPerl_SetSVFromId copies instead.
        return held ? SvREFCNT_inc_simple_NN(held) : newSV(0);
    }
    return newObjectRef(aTHX_ object, err);
}

extern "C" SV *KelPerl_NewConvertedSV(id object, ZNDStr *err) {
    dTHX;
    return newValue(aTHX_ object, err, KelPerl_IdToSV);
}

namespace {
id orFailed(id object, int failed) { return failed ? ZNID_FAILED : object; }
} // namespace

extern "C" id KelPerl_IdFromSVUnwrapped(SV *value, ZNDStr *err) {
    int failed = 0;
    id object = KelPerl_UnwrapId(value, err, &failed);
    return orFailed(object, failed);
}

extern "C" id KelPerl_IdFromSVWrapped(SV *value, ZNDStr *err) {
    int failed = 0;
    id object = KelPerl_SVToIdOrWrap(value, err, &failed);
    return orFailed(object, failed);
}

extern "C" id KelPerl_IdFromSVConverted(SV *value, ZNDStr *err) {
    int failed = 0;
    id object = KelPerl_SVToId(value, err, &failed);
    return orFailed(object, failed);
}

extern "C" id KelPerl_IdFromSVAuto(SV *value, ZNDStr *err) {
    return KelPerlOpt_AutoConvert ? KelPerl_IdFromSVConverted(value, err)
                                  : KelPerl_IdFromSVUnwrapped(value, err);
}
