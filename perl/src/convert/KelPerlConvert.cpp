// Perl values and objects turned into each other: strings, numbers at
// their width, booleans, arrays and hashes both ways, object references,
// and KelPerl::obj / KelPerl::pl.  Perl code a conversion runs (get-magic
// of tied elements, overloads) runs inside an eval: its die is the
// conversion's message, and nothing jumps through the conversion's frames.
#include "interp/KelPerlObjC.h"
#include "objects/KelPerlObject.h"
#include "interp/KelPerlPerl.h"
#include "objects/KelPerlSelfValue.h"
#include "objects/KelPerlRefs.h"
#include "convert/KelPerlConvert.h"
#include "convert/KelPerlTextCache.h"

#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNOptions.h>

extern "C" {
// Optional replacements for the two Default conversions; a null hook means the Default runs.
// Elements of arrays and hashes go back through KelPerl_SVToId and KelPerl_IdToSV, so a hook is
// asked about nested values as well as the outermost one.
ZN_EXPORT KelPerl_SVToIdFunction KelPerl_SVToIdHook;
ZN_EXPORT KelPerl_IdToSVFunction KelPerl_IdToSVHook;
}

namespace {

// Levels of conversion now in progress, one counter for each direction, checked against
// ZNOpt_MaxRecursion. The limit is what ends a cyclic structure such as an array holding a
// reference to itself; without it the C stack would run out.
int sToIdDepth;
int sToSVDepth;

// The interpreter's helper subs (KelPerl_InitEvalHelpers), or null before boot.
SV *helperSub(pTHX_ SV *KelPerlState::*member) {
    KelPerlState *state = KelPerl_State(aTHX);
    return state ? state->*member : nullptr;
}

// Both pointers may be null. A null message sets only the flag, for callers whose nested call has
// already put its text in err.
void fail(ZNDStr *err, int *failed, const char *message) {
    if (err && message)
        ZNDStr_Append(err, message, -1);
    if (failed)
        *failed = 1;
}

// Calls `sub` on `value` inside an eval; a mortal copy of the result.
SV *evalCall(pTHX_ SV *sub, SV *value, ZNDStr *err) {
    if (!sub) {
        if (err)
            ZNDStr_Append(err, "KelPerl is not started in this interpreter", -1);
        return nullptr;
    }
    dSP;
    ENTER;
    // Temporaries made by the sub die at FREETMPS below, so whatever has to outlive the call needs
    // a reference of its own; the newSVsv copy of the result has one.
    SAVETMPS;
    PUSHMARK(SP);
    XPUSHs(value);
    PUTBACK;
    int count = call_sv(sub, G_SCALAR | G_EVAL);
    SPAGAIN;
    SV *result = nullptr;
    if (count == 1)
        result = newSVsv(POPs);
    PUTBACK;
    SV *error = ERRSV;
    // G_EVAL leaves the text of a die in $@, and a scalar call that died still hands back one
    // value. The result can thus be non-null after a failure and has to be released before
    // returning null.
    bool died = SvTRUE(error);
    if (died && err) {
        STRLEN length = 0;
        // A reference thrown by die is reported by fixed words and not turned into text: string
        // overloading would run Perl code here, outside the eval.
        const char *text = SvROK(error) ? "died with a reference" : SvPV(error, length);
        if (!SvROK(error)) {
            // A die message usually ends in a newline, which would break the line once the text is
            // put into a longer message.
            while (length && text[length - 1] == '\n')
                length--;
            ZNDStr_Append(err, text, static_cast<int>(length));
        } else {
            ZNDStr_Append(err, text, -1);
        }
    }
    FREETMPS;
    LEAVE;
    if (died) {
        if (result)
            SvREFCNT_dec(result);
        return nullptr;
    }
    // Made mortal only after LEAVE, so that the value belongs to the caller's temporaries and not
    // to the scope just closed.
    return result ? sv_2mortal(result) : sv_newmortal();
}

bool isTied(SV *container) { return SvRMAGICAL(container) && mg_find(container, PERL_MAGIC_tied); }

id valueObject(SV *value) { return KelPerlObjC_ValueWithSV(value); }

// The order of the tests decides the kind. Booleans come first because they carry string and
// number flags as well, and text comes before numbers, so "42" stays a string even after it was
// used in arithmetic. Get-magic has already run in KelPerl_SVToId, hence the nomg forms.
id scalarToId(pTHX_ SV *value) {
    if (SvIsBOOL(value))
        return KelPerlObjC_Bool(SvTRUE_nomg(value));
    if (SvPOK(value)) {
        STRLEN length = 0;
        const char *text = SvPV_nomg_const(value, length);
        return KelPerlText_String(value, text, length, SvUTF8(value));
    }
    if (SvIOK(value)) {
        // With both an integer and a floating value present, the integer is taken only when the
        // two are equal: 3 beside 3.0 gives the integer 3, 3 beside 3.5 gives the double 3.5.
        if (SvNOK(value) && static_cast<NV>(SvIVX(value)) != SvNVX(value))
            return KelPerlObjC_Double(SvNVX(value));
        if (SvIsUV(value))
            return KelPerlObjC_UnsignedLongLong(SvUVX(value));
        return KelPerlObjC_LongLong(SvIVX(value));
    }
    if (SvNOK(value))
        return KelPerlObjC_Double(SvNVX(value));
    return valueObject(value);
}

id arrayToNSArray(pTHX_ AV *array, ZNDStr *err, int *failed) {
    if (failed)
        *failed = 0;
    if (!array)
        return nil;
    if (isTied(reinterpret_cast<SV *>(array))) {
        // The helper sub reads the elements through the tie inside an eval and returns a reference
        // to a plain copy, which the loop below walks instead. That reference is mortal and keeps
        // the copy alive until the conversion is done.
        SV *flat = evalCall(aTHX_ helperSub(aTHX_ & KelPerlState::flatArraySub),
                            sv_2mortal(newRV_inc(reinterpret_cast<SV *>(array))), err);
        if (!flat || !SvROK(flat)) {
            fail(err, failed, flat ? "tied array gave no elements" : nullptr);
            return nil;
        }
        array = reinterpret_cast<AV *>(SvRV(flat));
    }
    // The top index is -1 for an empty array, which makes the capacity 0 and skips the loop.
    SSize_t last = av_top_index(array);
    id result = KelPerlObjC_NewArray(static_cast<size_t>(last + 1));
    for (SSize_t i = 0; i <= last; i++) {
        SV **element = av_fetch(array, i, 0);
        // A slot that was never stored has no SV and adds no element; a stored undef converts to
        // nil and is added as the nil object below.
        if (!element)
            continue;
        int elementFailed = 0;
        id object = KelPerl_SVToId(*element, err, &elementFailed);
        if (elementFailed) {
            fail(err, failed, nullptr);
            return nil;
        }
        if (id raised = KelPerlObjC_ArrayAdd(result, object ? object : KelPerlObjC_NilObject())) {
            KelPerlObjC_AppendRaised(err, raised);
            fail(err, failed, nullptr);
            return nil;
        }
    }
    return result;
}

id keyString(pTHX_ HE *entry) {
    STRLEN length = 0;
    const char *key = HePV(entry, length);
    return KelPerlObjC_String(key, length, HeUTF8(entry));
}

id hashToNSDictionary(pTHX_ HV *hash, ZNDStr *err, int *failed) {
    if (failed)
        *failed = 0;
    if (!hash)
        return nil;
    if (isTied(reinterpret_cast<SV *>(hash))) {
        // As with tied arrays, FETCH and the key iteration run inside the eval, and the loop then
        // reads the plain copy.
        SV *flat = evalCall(aTHX_ helperSub(aTHX_ & KelPerlState::flatHashSub),
                            sv_2mortal(newRV_inc(reinterpret_cast<SV *>(hash))), err);
        if (!flat || !SvROK(flat)) {
            fail(err, failed, flat ? "tied hash gave no entries" : nullptr);
            return nil;
        }
        hash = reinterpret_cast<HV *>(SvRV(flat));
    }
    id result = KelPerlObjC_NewDictionary();
    // The iterator is part of the hash itself. Without the reset, a hash left halfway by Perl's
    // each would give only its remaining entries.
    hv_iterinit(hash);
    while (HE *entry = hv_iternext(hash)) {
        int valueFailed = 0;
        id object = KelPerl_SVToId(HeVAL(entry), err, &valueFailed);
        if (valueFailed) {
            fail(err, failed, nullptr);
            return nil;
        }
        if (id raised = KelPerlObjC_DictionarySet(result, keyString(aTHX_ entry),
                                                  object ? object : KelPerlObjC_NilObject())) {
            KelPerlObjC_AppendRaised(err, raised);
            fail(err, failed, nullptr);
            return nil;
        }
    }
    return result;
}

// Only containers raise the depth; scalars are converted at the level of their container. The
// decrement needs a normal return from convert, so errors must come back through err and failed,
// never as a jump.
template <class F> id nested(int &depth, F &&convert) {
    depth++;
    id result = convert();
    depth--;
    return result;
}

// A blessed hash names the object in its entry "selfObject" (in the tie's storage when tied).
bool selfObject(pTHX_ HV *hash, id *result, ZNDStr *err, int *failed) {
    HV *storage =
        isTied(reinterpret_cast<SV *>(hash)) ? KelPerl_MagicHashStorage(aTHX_ hash) : hash;
    SV **entry = storage ? hv_fetchs(storage, "selfObject", 0) : nullptr;
    // False means that the hash names no object and the caller goes on to wrap it. True means the
    // question is settled, even when the object turned out to be dead or the unwrapping failed;
    // the caller then returns at once and failed tells the two apart.
    if (!entry)
        return false;
    if (KelPerl_IsSelfValue(aTHX_ * entry)) {
        bool dead = false;
        *result = KelPerl_SelfValueObject(aTHX_ * entry, &dead);
        if (dead)
            fail(err, failed, "Dealloc'ed object");
        return true;
    }
    *result = KelPerl_UnwrapIdRaw(*entry, err, failed);
    return true;
}

bool fillArray(pTHX_ AV *array, id object, ZNDStr *err) {
    // After a failure the array keeps the elements stored so far; the caller releases it as a
    // whole.
    av_clear(array);
    size_t count = KelPerlObjC_Count(object);
    // av_extend wants the highest index, not the count: 3 elements need 2. The test for zero
    // matters because count is unsigned and count - 1 would wrap.
    if (count)
        av_extend(array, static_cast<SSize_t>(count - 1));
    for (size_t i = 0; i < count; i++) {
        SV *element = newSV(0);
        if (!KelPerl_IdToSV(element, KelPerlObjC_ArrayAt(object, i), err)) {
            SvREFCNT_dec(element);
            return false;
        }
        // av_store takes over the one reference to the element, so there is no release on this
        // path, unlike the failing one above.
        av_store(array, static_cast<SSize_t>(i), element);
    }
    return true;
}

bool fillHash(pTHX_ HV *hash, id object, ZNDStr *err) {
    hv_clear(hash);
    id keys = KelPerlObjC_DictionaryKeys(object);
    size_t count = KelPerlObjC_Count(keys);
    for (size_t i = 0; i < count; i++) {
        id key = KelPerlObjC_ArrayAt(keys, i);
        SV *element = newSV(0);
        if (!KelPerl_IdToSV(element, KelPerlObjC_DictionaryAt(object, key), err)) {
            SvREFCNT_dec(element);
            return false;
        }
        size_t length = 0;
        // Perl keys are text, so a key of another kind is stored under its description; keys with
        // the same text end up in one entry, and the last one wins.
        const char *text = KelPerlObjC_Kind(key) == KelPerlKind_String
                               ? KelPerlObjC_UTF8(key, &length)
                               : KelPerlObjC_DescriptionUTF8(key, &length);
        // hv_store reads a negative length as "this key is UTF-8". A key "ab" is passed with 2,
        // while "é", two bytes in UTF-8, is passed with -2.
        bool wide = !is_utf8_invariant_string(reinterpret_cast<const U8 *>(text), length);
        I32 klen = static_cast<I32>(length);
        hv_store(hash, text, wide ? -klen : klen, element, 0);
    }
    return true;
}

} // namespace

void KelPerl_InitEvalHelpers(pTHX) {
    // Done once for each interpreter, with copySub as the mark that all four subs exist. The added
    // references keep them alive after the temporary values from eval_pv are gone. TRUE makes a
    // compile error croak.
    KelPerlState *state = KelPerl_State(aTHX);
    if (!state || state->copySub)
        return;
    // sub { $_[0] }: a copy with get-magic run; then the string form and a
    // tied array's or hash's elements.
    state->copySub = SvREFCNT_inc(eval_pv("sub { $_[0] }", TRUE));
    state->stringSub = SvREFCNT_inc(eval_pv("sub { \"$_[0]\" }", TRUE));
    state->flatArraySub = SvREFCNT_inc(eval_pv("sub { [ @{$_[0]} ] }", TRUE));
    // The plus sign makes Perl read the inner braces as a hash constructor and not as a block.
    state->flatHashSub = SvREFCNT_inc(eval_pv("sub { +{ %{$_[0]} } }", TRUE));
}

SV *KelPerl_EvalCopy(pTHX_ SV *value, bool stringify, ZNDStr *err) {
    return evalCall(
        aTHX_ helperSub(aTHX_ stringify ? &KelPerlState::stringSub : &KelPerlState::copySub), value,
        err);
}

extern "C" id KelPerl_SVToIdDefault(SV *value, ZNDStr *err, int *failed) {
    dTHX;
    // The check comes before the kind of value is known, so scalars count too. With a limit of 3,
    // [[1]] converts, as the 1 is met at depth 2, but [[[1]]] fails, as its 1 is met at depth 3.
    if (sToIdDepth >= ZNOpt_MaxRecursion) {
        fail(err, failed, "recursive perl data structure");
        return nil;
    }
    if (failed)
        *failed = 0;
    if (!value)
        return nil;
    // Without a string class there is nothing to build from plain Perl data, so only the
    // unwrapping of object references is tried.
    if (!ZNNSStringClass)
        return KelPerl_UnwrapIdRaw(value, err, failed);
    if (SvROK(value)) {
        // Asked before any look at the referent, so that a handle to an Objective-C object is
        // unwrapped and never converted as the Perl data behind it.
        if (KelPerl_IsObjectRef(aTHX_ value))
            return KelPerl_UnwrapIdRaw(value, err, failed);
        SV *referent = SvRV(value);
        svtype type = SvTYPE(referent);
        // Only blessed hashes are kept as Perl objects. A blessed array passes this test by and is
        // converted element by element like a plain one.
        if (type == SVt_PVHV && SvOBJECT(referent)) {
            id object = nil;
            if (selfObject(aTHX_ reinterpret_cast<HV *>(referent), &object, err, failed))
                return object;
            return KelPerlObject_Wrap(value);
        }
        if (type == SVt_PVAV)
            return nested(sToIdDepth, [&] {
                return arrayToNSArray(aTHX_ reinterpret_cast<AV *>(referent), err, failed);
            });
        if (type == SVt_PVHV)
            return nested(sToIdDepth, [&] {
                return hashToNSDictionary(aTHX_ reinterpret_cast<HV *>(referent), err, failed);
            });
        return valueObject(value);
    }
    // Not a reference, but it may still be an array or hash itself: runObj passes its argument
    // list in that form.
    svtype type = SvTYPE(value);
    if (type == SVt_PVAV)
        return nested(sToIdDepth, [&] {
            return arrayToNSArray(aTHX_ reinterpret_cast<AV *>(value), err, failed);
        });
    if (type == SVt_PVHV)
        return nested(sToIdDepth, [&] {
            return hashToNSDictionary(aTHX_ reinterpret_cast<HV *>(value), err, failed);
        });
    // The order of Perl's type numbers is used here: those up to SVt_PVMG are plain scalars.
    // SVt_PVLV, the type of lvalue proxies such as substr gives, lies above that range and has to
    // be named.
    if (type <= SVt_PVMG || type == SVt_PVLV) {
        // Undef is a successful conversion to nil, so failed stays 0; callers must look at failed
        // and not at a nil result.
        if (!SvOK(value))
            return nil;
        return scalarToId(aTHX_ value);
    }
    return valueObject(value);
}

extern "C" id KelPerl_SVToId(SV *value, ZNDStr *err, int *failed) {
    int localFailed = 0;
    // Gives the hook or the Default a valid pointer in each case, so callers may pass null.
    if (!failed)
        failed = &localFailed;
    *failed = 0;
    // Get-magic may run Perl code that dies, so it runs in the eval of KelPerl_EvalCopy. From here
    // on the copy, which no longer carries the magic, is converted.
    if (value && SvGMAGICAL(value)) {
        dTHX;
        value = KelPerl_EvalCopy(aTHX_ value, false, err);
        if (!value) {
            *failed = 1;
            return nil;
        }
    }
    return KelPerl_SVToIdHook ? KelPerl_SVToIdHook(value, err, failed)
                              : KelPerl_SVToIdDefault(value, err, failed);
}

extern "C" BOOL KelPerl_IdToSVDefault(SV *target, id object, ZNDStr *err) {
    dTHX;
    if (sToSVDepth >= ZNOpt_MaxRecursion) {
        if (err)
            ZNDStr_Append(err, "recursive object structure", -1);
        return NO;
    }
    if (KelPerlObjC_HasCounterpart(object)) {
        id raised = nil;
        id counterpart = KelPerlObjC_Counterpart(object, &raised);
        if (raised) {
            if (err)
                ZNDStr_Appendf(err, "_perlObject: %s", KelPerlObjC_ExceptionReason(raised));
            return NO;
        }
        // An object that names itself as counterpart is converted as it is; a longer ring of
        // counterparts is ended by the depth limit, which is why the counter goes up here as well.
        if (counterpart && counterpart != object) {
            sToSVDepth++;
            BOOL ok = KelPerl_IdToSV(target, counterpart, err);
            sToSVDepth--;
            return ok;
        }
    }
    switch (KelPerlObjC_Kind(object)) {
    case KelPerlKind_Nil: sv_setsv(target, &PL_sv_undef); return YES;
    case KelPerlKind_PerlSV: {
        // Another interpreter's value stays its own: an object reference.
        if (KelPerlObjC_IsForeignValue(object))
            return KelPerl_WrapId(target, object, err);
        SV *held = static_cast<SV *>(KelPerlObjC_ValueSV(object));
        sv_setsv(target, held ? held : &PL_sv_undef);
        return YES;
    }
    case KelPerlKind_String: {
        size_t length = 0;
        const char *text = KelPerlObjC_UTF8(object, &length);
        // The explicit length keeps null characters inside the string. The UTF-8 flag is set even
        // for ASCII text, where it changes nothing in the value.
        sv_setpvn(target, text, length);
        SvUTF8_on(target);
        return YES;
    }
    case KelPerlKind_Array: {
        AV *array = newAV();
        sToSVDepth++;
        bool ok = fillArray(aTHX_ array, object, err);
        sToSVDepth--;
        if (!ok) {
            SvREFCNT_dec(reinterpret_cast<SV *>(array));
            return NO;
        }
        // The new reference takes over the only count of the array, and sv_setsv gives target a
        // reference of its own. Dropping rv then leaves target as the sole owner. The dictionary
        // case works the same way.
        SV *rv = newRV_noinc(reinterpret_cast<SV *>(array));
        sv_setsv(target, rv);
        SvREFCNT_dec(rv);
        return YES;
    }
    case KelPerlKind_Dictionary: {
        HV *hash = newHV();
        sToSVDepth++;
        bool ok = fillHash(aTHX_ hash, object, err);
        sToSVDepth--;
        if (!ok) {
            SvREFCNT_dec(reinterpret_cast<SV *>(hash));
            return NO;
        }
        SV *rv = newRV_noinc(reinterpret_cast<SV *>(hash));
        sv_setsv(target, rv);
        SvREFCNT_dec(rv);
        return YES;
    }
    case KelPerlKind_Number: {
        long long ival = 0;
        unsigned long long uval = 0;
        double dval = 0;
        switch (KelPerlObjC_NumberKind(object, &ival, &uval, &dval)) {
        // Copying Perl's own true and false keeps them recognisable as booleans, so scalarToId
        // turns them back into booleans and not into 1 or an empty string.
        case 'b': sv_setsv(target, ival ? &PL_sv_yes : &PL_sv_no); break;
        case 'd': sv_setnv(target, dval); break;
        case 'u': sv_setuv(target, static_cast<UV>(uval)); break;
        default: sv_setiv(target, static_cast<IV>(ival)); break;
        }
        return YES;
    }
    default: return KelPerl_WrapId(target, object, err);
    }
}

extern "C" BOOL KelPerl_IdToSV(SV *target, id object, ZNDStr *err) {
    return KelPerl_IdToSVHook ? KelPerl_IdToSVHook(target, object, err)
                              : KelPerl_IdToSVDefault(target, object, err);
}

namespace {

// One call of KelPerl::obj or KelPerl::pl: the arguments are read and the
// results made inside a pool and the exception guard; croaks come after.
struct Call {
    PerlInterpreter *interp;
    // Points into Perl's argument stack. Results are written over the arguments from args[0] on,
    // so an argument must be read before its slot is reused.
    SV **args;
    I32 items;
    bool list;
    ZNDStr err;
    bool failed;
    I32 results;
};

SV *objectRef(pTHX_ id object, Call &call) {
    SV *sv = KelPerl_NewMortalObjectSV(aTHX_ object, &call.err);
    if (!sv)
        call.failed = true;
    return sv;
}

void runObj(Call &call) {
    dTHXa(call.interp);
    int failed = 0;
    // In list context each argument gives one object: my @o = KelPerl::obj(1, 2) yields two. In
    // scalar context several arguments are gathered below, and my $o = KelPerl::obj(1, 2) yields a
    // single array object of two elements.
    if (call.list || call.items <= 1) {
        for (I32 i = 0; i < call.items && !call.failed; i++) {
            id object = KelPerl_SVToId(call.args[i], &call.err, &failed);
            if (failed) {
                call.failed = true;
                return;
            }
            call.args[i] = objectRef(aTHX_ object, call);
        }
        call.results = call.items;
        // No argument in scalar context gives the nil object; its slot was reserved by the EXTEND
        // in xsObj.
        if (!call.list && call.items == 0) {
            call.args[0] = objectRef(aTHX_ nil, call);
            call.results = 1;
        }
        return;
    }
    // Mortal, so that it is released even when the conversion fails or raises. The argument stack
    // holds no counted references, so each element needs one of its own.
    AV *shared = reinterpret_cast<AV *>(sv_2mortal(reinterpret_cast<SV *>(newAV())));
    for (I32 i = 0; i < call.items; i++)
        av_store(shared, i, SvREFCNT_inc_simple_NN(call.args[i]));
    id object = KelPerl_SVToId(reinterpret_cast<SV *>(shared), &call.err, &failed);
    if (failed) {
        call.failed = true;
        return;
    }
    call.args[0] = objectRef(aTHX_ object, call);
    call.results = 1;
}

// The argument's conversion when it names an object (nil included), else NULL.
SV *plValue(pTHX_ SV *arg, Call &call) {
    int failed = 0;
    // No err is passed, because failing to unwrap is no error here: the caller then keeps the
    // argument as it is.
    id object = KelPerl_UnwrapIdRaw(arg, nullptr, &failed);
    if (failed || !KelPerl_IsObjectRef(aTHX_ arg))
        return nullptr;
    SV *sv = sv_newmortal();
    if (!KelPerl_IdToSV(sv, object, &call.err))
        call.failed = true;
    return sv;
}

void runPl(Call &call) {
    dTHXa(call.interp);
    // One object in list context: an array is spread over the stack as its elements, and another
    // object gives a single value.
    if (call.items == 1 && call.list && ZNNSArrayClass) {
        SV *arg = call.args[0];
        if (!KelPerl_IsObjectRef(aTHX_ arg)) {
            call.results = 1;
            return;
        }
        int failed = 0;
        id object = KelPerl_UnwrapIdRaw(arg, &call.err, &failed);
        if (failed) {
            call.failed = true;
            return;
        }
        if (KelPerlObjC_Kind(object) != KelPerlKind_Array) {
            call.args[0] = plValue(aTHX_ arg, call);
            call.results = 1;
            return;
        }
        // The elements go on the stack: make room for them first.
        size_t count = KelPerlObjC_Count(object);
        dSP;
        SP = call.args - 1;
        EXTEND(SP, static_cast<SSize_t>(count));
        // EXTEND may move the stack, which would leave the old args pointing at freed memory, so
        // it is computed again from SP.
        call.args = SP + 1;
        PUTBACK;
        for (size_t i = 0; i < count && !call.failed; i++) {
            SV *sv = sv_newmortal();
            if (!KelPerl_IdToSV(sv, KelPerlObjC_ArrayAt(object, i), &call.err))
                call.failed = true;
            call.args[i] = sv;
        }
        call.results = static_cast<I32>(count);
        return;
    }
    if (call.list || call.items == 1) {
        for (I32 i = 0; i < call.items && !call.failed; i++)
            if (SV *sv = plValue(aTHX_ call.args[i], call))
                call.args[i] = sv;
        call.results = call.items;
        return;
    }
    AV *array = newAV();
    // The mortal reference owns the array, so an early end of the loop or an exception still
    // releases both.
    SV *rv = sv_2mortal(newRV_noinc(reinterpret_cast<SV *>(array)));
    for (I32 i = 0; i < call.items && !call.failed; i++) {
        SV *sv = plValue(aTHX_ call.args[i], call);
        // An argument that names no object is stored itself, not a copy, so the array shares it
        // with the caller.
        av_store(array, i, SvREFCNT_inc_simple_NN(sv ? sv : call.args[i]));
    }
    call.args[0] = rv;
    call.results = 1;
}

void runCall(pTHX_ Call &call, void (*work)(Call &), const char *name) {
    // A tied argument may die in its FETCH. Running the magic before err and the pool exist means
    // such a jump leaves nothing behind.
    for (I32 i = 0; i < call.items; i++)
        SvGETMAGIC(call.args[i]);
    ZNDStr_Init(&call.err);
    call.interp = aTHX;
    call.failed = false;
    call.results = 0;
    void *pool = KelPerlObjC_PushPool();
    id exception = ZNGuard([&] { work(call); });
    // The exception lives in the pool: its text is taken first.
    SV *message = exception ? KelPerl_ExceptionMessage(aTHX_ name, exception) : nullptr;
    // Draining the pool can raise too, and that exception is returned here. It is reported only
    // when the work itself raised none.
    id popped = KelPerlObjC_PopPool(pool);
    if (!message && popped)
        message = KelPerl_ExceptionMessage(aTHX_ name, popped);
    if (message) {
        // croak_sv leaves by a jump, so the error text has to be released before it.
        ZNDStr_Clear(&call.err);
        croak_sv(message);
    }
    if (call.failed)
        KelPerl_CroakDStr(aTHX_ name, &call.err);
    ZNDStr_Clear(&call.err);
}

XS_INTERNAL(xsObj) {
    dXSARGS;
    KelPerl_NeedState(aTHX_ "KelPerl::obj");
    // A scalar call without arguments returns one value: room for it.
    EXTEND(SP, 1);
    Call call;
    // Taken after EXTEND, which may have moved the stack.
    call.args = &ST(0);
    call.items = items;
    call.list = GIMME_V == G_LIST;
    runCall(aTHX_ call, runObj, "KelPerl::obj");
    XSRETURN(call.results);
}

XS_INTERNAL(xsPl) {
    dXSARGS;
    KelPerl_NeedState(aTHX_ "KelPerl::pl");
    EXTEND(SP, 1);
    Call call;
    call.args = &ST(0);
    call.items = items;
    call.list = GIMME_V == G_LIST;
    runCall(aTHX_ call, runPl, "KelPerl::pl");
    // The stack may have moved as it grew; the results start at ST(0).
    XSRETURN(call.results);
}

} // namespace

void KelPerl_RegisterConvertXSubs(pTHX) {
    // The helper subs must exist before the functions can be called, since tied and magical
    // arguments are read through them.
    KelPerl_InitEvalHelpers(aTHX);
    KelPerl_NewXS(aTHX_ "KelPerl::obj", xsObj);
    KelPerl_NewXS(aTHX_ "KelPerl::pl", xsPl);
}
