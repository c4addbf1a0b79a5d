// The Perl side of ZNPerlObject: blessed hashes, their entries (through the
// retaining tie when tied), method look-up and method calls under eval.
//
// "selfObject" holds the object's address as a read-only integer marked by
// magic of the bridge's own, not an object reference: a reference would
// retain the object, and the object holds its counterpart, so neither
// would ever go.  Reading it through the tie gives a fresh reference.
#include "objects/KelPerlObject.h"

#include "interp/KelPerlObjC.h"
#include "interp/KelPerlPerl.h"
#include "interp/KelPerlSafePoint.h"
#include "objects/KelPerlSelfValue.h"
#include "objects/KelPerlRefs.h"
#include "convert/KelPerlConvert.h"

#include <KelCore/ZNId.h>

#include <cstdio>
#include <string>

namespace {

// Kept as an array, not a pointer, so sizeof kSelf - 1 gives the key length: 11 bytes less the
// terminator is 10.
const char kSelf[] = "selfObject";
// The table is empty because its address alone serves as the mark; mg_findext compares that
// pointer, so magic put on by other code does not match.
const MGVTBL kSelfMagic = {};

// Raised in pushInvocation and lowered in KelPerlObject_Invoke, so both must see the same trace
// flag or later lines are indented wrongly.
int sTraceDepth;
thread_local int tCallDepth;

SV *referent(void *ref) {
    SV *sv = static_cast<SV *>(ref);
    return sv && SvROK(sv) ? SvRV(sv) : nullptr;
}

HV *hashOf(void *ref) {
    SV *target = referent(ref);
    return target && SvTYPE(target) == SVt_PVHV ? reinterpret_cast<HV *>(target) : nullptr;
}

// The retaining tie's object of a tied hash, or NULL.
SV *tieOf(pTHX_ HV *hash) {
    // A hash tied to some other class fails the kind test and gives NULL, so callers then work on
    // the hash itself.
    SV *tie = hash ? KelPerl_TieObject(reinterpret_cast<SV *>(hash), 2) : nullptr;
    return tie && KelPerl_MagicKind(tie) == 2 ? tie : nullptr;
}

// Where the entries live: the tie's storage, or the hash itself.
HV *storageOf(pTHX_ HV *hash) {
    SV *tie = tieOf(aTHX_ hash);
    // The tie object is a reference to the storage hash. Reading there skips the tie's own
    // methods, so callers get the raw entry, such as the marked integer under "selfObject".
    return tie ? reinterpret_cast<HV *>(SvRV(tie)) : hash;
}

void indent() {
    for (int i = 0; i < sTraceDepth; i++)
        fputs("    ", stdout);
}

const char *describe(id object) {
    if (!object)
        return "*NULL*";
    size_t length = 0;
    return KelPerlObjC_DescriptionUTF8(object, &length);
}

// The object of a value the call returned.
id resultObject(pTHX_ SV *value, bool raw, ZNDStr *err, int *failed) {
    return raw ? KelPerl_SVToIdOrWrap(value, err, failed) : KelPerl_SVToId(value, err, failed);
}

} // namespace

/* ---- The self value ---- */

SV *KelPerl_NewSelfValue(pTHX_ id object) {
    SV *value = newSViv(reinterpret_cast<IV>(object));
    sv_magicext(value, nullptr, PERL_MAGIC_ext, &kSelfMagic, nullptr, 0);
    SvREADONLY_on(value);
    return value;
}

bool KelPerl_IsSelfValue(pTHX_ SV *value) {
    // Scalars below SVt_PVMG have no slot for magic, so the type test must come before the search.
    // NULL is accepted and gives false, which lets callers pass on a failed fetch.
    return value && SvTYPE(value) >= SVt_PVMG && mg_findext(value, PERL_MAGIC_ext, &kSelfMagic);
}

// The value must already have passed KelPerl_IsSelfValue, since the integer slot is read without a
// check. Both the -1 mark and an address that ZNId_Lookup does not find count as dead and give
// nil.
id KelPerl_SelfValueObject(pTHX_ SV *value, bool *dead) {
    IV address = SvIVX(value);
    *dead = address == -1 || !ZNId_Lookup(reinterpret_cast<id>(address));
    return *dead ? nil : reinterpret_cast<id>(address);
}

void KelPerl_MarkSelfValueDead(pTHX_ SV *value) {
    if (!KelPerl_IsSelfValue(aTHX_ value))
        return;
    // The read-only flag is lifted just for this write and put back, so Perl code still cannot
    // assign to the entry. The -1 is what KelPerl_SelfValueObject tests for.
    SvREADONLY_off(value);
    SvIV_set(value, -1);
    SvREADONLY_on(value);
}

/* ---- Hashes ---- */

void *KelPerlObject_NewBlessedHash(const char *package, ZNDStr *err) {
    dTHX;
    if (!package || !*package) {
        ZNDStr_Append(err, "illegal package name", -1);
        return nullptr;
    }
    HV *stash = gv_stashpv(package, GV_ADD);
    if (!stash) {
        ZNDStr_Appendf(err, "internal check: cannot make package \"%s\"", package);
        return nullptr;
    }
    // newRV_noinc hands the hash's one count to the reference, so the caller owns a single count
    // and dropping it frees both.
    return sv_bless(newRV_noinc(reinterpret_cast<SV *>(newHV())), stash);
}

int KelPerlObject_IsHashRef(void *ref) { return hashOf(ref) != nullptr; }

// Only the reference passed in is redirected to the tied hash; other references to the old hash go
// on naming the storage, untied.
void KelPerlObject_Tie(void *ref) {
    dTHX;
    HV *hash = hashOf(ref);
    if (!hash || KelPerl_IsMagicTied(reinterpret_cast<SV *>(hash), 2))
        return;
    // The old hash becomes the tie's storage; the reference names the tied one.
    // The tie's temporaries go at once: a host may run no statement for long.
    ENTER;
    SAVETMPS;
    // sv_setsv below takes away the count that ref holds on the old hash; this extra one keeps the
    // hash alive as storage.
    SvREFCNT_inc_simple_void_NN(hash);
    SV *tied = KelPerl_MagicTie(reinterpret_cast<SV *>(hash), 2);
    SV *rv = newRV_noinc(tied);
    // Copying the reference gives ref a count of its own on the tied hash, so the temporary rv can
    // be dropped right after.
    sv_setsv(static_cast<SV *>(ref), rv);
    SvREFCNT_dec(rv);
    FREETMPS;
    LEAVE;
}

int KelPerlObject_IsTied(void *ref) {
    dTHX;
    HV *hash = hashOf(ref);
    return hash && tieOf(aTHX_ hash) != nullptr;
}

// Tells two failures apart: a fixed text when ref names no hash, and the caller's `missing` when
// the hash is unblessed or its package has no name. A name found is the stash's own string, not a
// copy.
const char *KelPerlObject_StashName(void *ref, const char *missing) {
    dTHX;
    SV *target = referent(ref);
    if (!target || SvTYPE(target) != SVt_PVHV)
        return "(NULL hv)???";
    HV *stash = SvOBJECT(target) ? SvSTASH(target) : nullptr;
    const char *name = stash ? HvNAME(stash) : nullptr;
    return name ? name : missing;
}

int KelPerlObject_Store(void *ref, const char *key, void *value, int retain) {
    dTHX;
    HV *hash = hashOf(ref);
    SV *sv = static_cast<SV *>(value);
    if (!hash || !key) {
        // The caller has handed over its count on the value, so a store that cannot start must
        // release it here.
        SvREFCNT_dec(sv);
        return 1;
    }
    I32 length = static_cast<I32>(strlen(key));
    if (SV *tie = tieOf(aTHX_ hash)) {
        // "selfObject" is stored without a retain even when one is asked for, because the object
        // holds this hash and a retain would close a cycle.
        bool self = !strcmp(key, kSelf);
        BOOL stored = KelPerl_MagicHashStore(tie, key, length, sv, retain && !self);
        SvREFCNT_dec(sv);
        return stored ? 0 : 1;
    }
    if (retain) {
        // The old value must be looked up and autoreleased before hv_store, which drops it from
        // the slot.
        SV **old = hv_fetch(hash, key, length, 0);
        if (old)
            KelPerl_AutoreleaseValue(aTHX_ * old);
        KelPerl_RetainValue(aTHX_ sv);
    }
    // On an untied hash hv_store takes over the count on sv and returns its slot, so a non-null
    // result becomes 0, the success code.
    return hv_store(hash, key, length, sv, 0) ? 0 : 1;
}

// Looks beneath the tie, so no fresh reference is made and "selfObject" comes back as the marked
// integer that KelPerlObject_Self expects. The last argument 0 keeps a missing key from being
// created.
void *KelPerlObject_Fetch(void *ref, const char *key) {
    dTHX;
    HV *hash = hashOf(ref);
    if (!hash || !key)
        return nullptr;
    SV **found = hv_fetch(storageOf(aTHX_ hash), key, static_cast<I32>(strlen(key)), 0);
    return found ? *found : nullptr;
}

int KelPerlObject_Exists(void *ref, const char *key) {
    dTHX;
    HV *hash = hashOf(ref);
    return hash && key && hv_exists(storageOf(aTHX_ hash), key, static_cast<I32>(strlen(key)));
}

// The flag sits on the value, not on the key: a later store on an untied hash puts another value
// in the slot, without the flag. A missing key is left alone.
void KelPerlObject_SetReadOnly(void *ref, const char *key, int on) {
    auto *value = static_cast<SV *>(KelPerlObject_Fetch(ref, key));
    if (!value)
        return;
    if (on)
        SvREADONLY_on(value);
    else
        SvREADONLY_off(value);
}

id KelPerlObject_Keys(void *ref) {
    dTHX;
    HV *hash = hashOf(ref);
    if (!hash)
        return nil;
    if (SV *tie = tieOf(aTHX_ hash))
        return KelPerl_MagicKeys(tie);
    id keys = KelPerlObjC_NewArray(0);
    // Walks the buckets directly, which leaves the hash's own iterator untouched for Perl code in
    // the middle of an each. HvARRAY is null until the hash has had entries, and HvMAX is the last
    // index, not the count: 7 means buckets 0 to 7.
    for (I32 bucket = 0; HvARRAY(hash) && bucket <= static_cast<I32>(HvMAX(hash)); bucket++)
        for (HE *entry = HvARRAY(hash)[bucket]; entry; entry = HeNEXT(entry)) {
            STRLEN length = 0;
            const char *text = HePV(entry, length);
            if (length == sizeof kSelf - 1 && memEQ(text, kSelf, length))
                continue;
            KelPerlObjC_ArrayAdd(keys, KelPerlObjC_String(text, length, HeUTF8(entry)));
        }
    return keys;
}

// Writes to the storage, past the tie, so nothing is retained. hv_store replaces the whole value,
// so the read-only flag on an earlier one does not stand in the way.
void KelPerlObject_SetSelf(void *ref, id object) {
    dTHX;
    HV *hash = hashOf(ref);
    if (!hash)
        return;
    HV *storage = storageOf(aTHX_ hash);
    (void)hv_store(storage, kSelf, sizeof kSelf - 1, KelPerl_NewSelfValue(aTHX_ object), 0);
}

id KelPerlObject_Self(void *ref) {
    dTHX;
    auto *value = static_cast<SV *>(KelPerlObject_Fetch(ref, kSelf));
    if (!value)
        return nil;
    // A dead value already yields nil, so the flag itself is not needed. An entry without the mark
    // is unwrapped as an ordinary value instead, and a failure there also gives nil.
    if (KelPerl_IsSelfValue(aTHX_ value)) {
        bool dead = false;
        return KelPerl_SelfValueObject(aTHX_ value, &dead);
    }
    int failed = 0;
    id object = KelPerl_UnwrapIdRaw(value, nullptr, &failed);
    return failed ? nil : object;
}

void KelPerlObject_SelfGone(void *ref) {
    dTHX;
    KelPerl_MarkSelfValueDead(aTHX_ static_cast<SV *>(KelPerlObject_Fetch(ref, kSelf)));
}

/* ---- Methods ---- */

int KelPerlObject_HasInstanceMethod(void *ref, const char *method) {
    dTHX;
    SV *target = referent(ref);
    if (!target || !SvOBJECT(target) || !method)
        return 0;
    // Inherited methods are found too. Since KelPerlObject_Invoke asks here first, an instance
    // method that only AUTOLOAD would catch is refused before the call.
    return gv_fetchmethod_autoload(SvSTASH(target), method, FALSE) != nullptr;
}

int KelPerlObject_HasClassMethod(const char *package, const char *method) {
    dTHX;
    // The flag 0 means that asking about an unknown package does not create it.
    HV *stash = package ? gv_stashpv(package, 0) : nullptr;
    return stash && method && gv_fetchmethod_autoload(stash, method, TRUE) != nullptr;
}

void KelPerlObject_TraceIndent(void) { indent(); }

// A depth rather than a flag, so that the end of a nested call does not hide the outer one still
// running.
bool KelPerlObject_InCall(void) { return tCallDepth > 0; }

namespace {

// Pushes the receiver (the package's name for a class call) and the
// arguments as Perl values; false with the message in `err`.
bool pushInvocation(pTHX_ void *ref, const char *package, bool classCall, int count, const id *args,
                    unsigned int flags, bool trace, const char *shown, const char *name,
                    ZNDStr *err) {
    dSP;
    bool ok = true;
    // This mark must be consumed once: by call_method, or by POPMARK in KelPerlObject_Invoke when
    // the call is not made.
    PUSHMARK(SP);
    XPUSHs(classCall ? sv_2mortal(newSVpv(package ? package : "", 0)) : static_cast<SV *>(ref));
    if (trace) {
        indent();
        printf("%s Entering %s%s\n", shown, classCall ? "+" : "-", name);
        // Raised before the arguments are converted, so it holds on failure as well, and
        // KelPerlObject_Invoke can lower it on each path.
        sTraceDepth++;
    }
    for (int k = 0; k < count; k++) {
        if (trace) {
            indent();
            printf("arg %d: %s\n", k + 1, describe(args[k]));
        }
        // Mortal, so the FREETMPS in KelPerlObject_Invoke frees the arguments whether or not the
        // call takes place.
        SV *value = sv_newmortal();
        ok = (flags & 0x10) ? KelPerl_SetSVFromId(value, args[k], err)
                            : KelPerl_IdToSV(value, args[k], err);
        if (!ok)
            break;
        XPUSHs(value);
    }
    // Reached after a failed conversion too: the caller takes up the stack pointer from here
    // before it unwinds to the mark.
    PUTBACK;
    return ok;
}

// Whether the receiver has the method, before any call; false with the
// message in `err`.
bool invokedMethodExists(pTHX_ void *ref, const char *package, const char *method, bool classCall,
                         const char *shown, const char *name, ZNDStr *err) {
    if (classCall) {
        // With a blessed reference the look-up uses the referent's package and the message names
        // that one; otherwise the given package is used.
        const char *where = package;
        if (ref && referent(ref) && SvOBJECT(referent(ref)))
            where = HvNAME(SvSTASH(referent(ref)));
        bool exists = method && KelPerlObject_HasClassMethod(where, method);
        if (!exists && !ref)
            ZNDStr_Appendf(err, "no method \"%s\" in package %s", name, shown);
        else if (!exists)
            ZNDStr_Appendf(err, "No class method \"%s\" in package %s", name,
                           where ? where : "Stash??");
        return exists;
    }
    SV *target = referent(ref);
    const char *blessed = nullptr;
    if (!target || SvTYPE(target) != SVt_PVHV) {
        ZNDStr_Append(err, "Bad perl object (not a hash ref)", -1);
        return false;
    }
    // HvNAME can be null for a stash that has lost its name, which is reported like an unblessed
    // hash.
    if (!SvOBJECT(target) || !(blessed = HvNAME(SvSTASH(target)))) {
        ZNDStr_Append(err, "Perl object is not blessed", -1);
        return false;
    }
    if (KelPerlObject_HasInstanceMethod(ref, method))
        return true;
    ZNDStr_Appendf(err, "No instance method \"%s\" in package %s", name, blessed);
    return false;
}

// After the call: whether the method died, with its message in `err`
// (*exitStatus set when it called exit).
bool takeCallError(pTHX_ ZNDStr *err, int *exitStatus) {
    SV *error = ERRSV;
    // A successful call under G_EVAL leaves $@ empty, so a value here comes from this call.
    // References count as errors without a truth test, since an overloaded object may claim to be
    // false.
    if (!SvROK(error) && !SvTRUE_nomg(error))
        return false;
    if (sv_isobject(error) && sv_derived_from(error, "KelPerl::Exit")) {
        // The status is the first array element cut to its low byte, so 256 becomes 0 and -1
        // becomes 255. It thus stays at 0 or above, distinct from the -1 that means no exit. An
        // empty array or another type gives 0.
        SV *inner = SvRV(error);
        *exitStatus =
            SvTYPE(inner) == SVt_PVAV && av_count(reinterpret_cast<AV *>(inner)) > 0
                ? static_cast<int>(SvIV(*av_fetch(reinterpret_cast<AV *>(inner), 0, 0)) & 0xff)
                : 0;
        ZNDStr_Appendf(err, "exit %d", *exitStatus);
        // Clears $@ so that later code does not take the exit for an ordinary error.
        sv_setpvs(error, "");
    } else if (SvROK(error)) {
        ZNDStrHolder ignored;
        SV *text = KelPerl_EvalCopy(aTHX_ sv_2mortal(newSVsv(error)), true, ignored.get());
        ZNDStr_Append(err, text ? SvPV_nolen(text) : "unknown Perl error", -1);
    } else {
        STRLEN length = 0;
        const char *text = SvPV(error, length);
        // Drops the newlines that end a die message: "bad\n\n" becomes "bad", and a text of
        // newlines alone becomes empty.
        while (length && text[length - 1] == '\n')
            length--;
        ZNDStr_Append(err, text, static_cast<int>(length));
    }
    return true;
}

// The call's `n` results, the last at `top`: nil, one object, or in list
// context an array of them; false with the message in `err`.
bool collectResults(pTHX_ SV **top, int n, bool list, bool raw, bool trace, const char *name,
                    id *result, ZNDStr *err) {
    // *result is left as the nil that KelPerlObject_Invoke set at its start.
    if (n == 0) {
        if (trace)
            printf("returning nil\n");
        return true;
    }
    if (n == 1 && !list) {
        int bad = 0;
        *result = resultObject(aTHX_ top[0], raw, err, &bad);
        if (trace && !bad)
            printf("returning: %s\n", describe(*result));
        return !bad;
    }
    if (!list) {
        ZNDStr_Appendf(err, "perl method %s returned %d values in scalar context", name, n);
        if (trace)
            printf("ERROR\n");
        return false;
    }
    id array = KelPerlObjC_NewArray(static_cast<size_t>(n));
    if (trace)
        printf(n == 1 ? "returning 1 value: " : "returning %d values:\n", n);
    for (int k = 0; k < n; k++) {
        int bad = 0;
        // Results lie in order below the top: with n = 3, k = 0, 1, 2 read top[-2], top[-1],
        // top[0].
        id object = resultObject(aTHX_ top[k - n + 1], raw, err, &bad);
        if (bad)
            return false;
        if (trace && n == 1)
            printf("%s\n", describe(object));
        else if (trace)
            printf("    %d: %s\n", k, describe(object));
        // An Objective-C array cannot hold nil, so a placeholder object stands in and the
        // positions stay right. An exception from the add comes back as an object and fails the
        // call.
        if (id raised = KelPerlObjC_ArrayAdd(array, object ? object : KelPerlObjC_NilObject())) {
            KelPerlObjC_AppendRaised(err, raised);
            return false;
        }
    }
    *result = array;
    return true;
}

} // namespace

int KelPerlObject_Invoke(void *ref, const char *package, const char *method, int count,
                         const id *args, unsigned int flags, id *result, ZNDStr *err,
                         int *exitStatus) {
    dTHX;
    *result = nil;
    *exitStatus = -1;
    // Without a reference there is no instance to call on, so a NULL ref makes a class call even
    // when the flag is not set.
    const bool classCall = (flags & KelPerlObject_ClassMethod) || !ref;
    const bool list = flags & KelPerlObject_ListContext;
    const bool trace = flags & 0x8;
    const char *shown = package ? package : "Stash??";
    const char *name = method ? method : "*NULL*";
    ENTER;
    SAVETMPS;
    // The arguments are pushed before the method is looked up, so a conversion error is reported
    // ahead of a missing method.
    bool failed = !pushInvocation(aTHX_ ref, package, classCall, count, args, flags, trace, shown,
                                  name, err) ||
                  !invokedMethodExists(aTHX_ ref, package, method, classCall, shown, name, err);
    int n = 0;
    // Must follow pushInvocation, because dSP copies the stack pointer that its PUTBACK published.
    dSP;
    if (failed) {
        // Pops the unused mark and takes the stack back to where it stood before the receiver was
        // pushed.
        SP = PL_stack_base + POPMARK;
        PUTBACK;
    } else {
        tCallDepth++;
        KelPerl_InboundBegins();
        // G_EVAL makes a die return here instead of jumping past this function, so the two lines
        // that undo the counts still run.
        n = call_method(method, (list ? G_LIST : G_SCALAR) | G_EVAL);
        KelPerl_InboundEnds();
        tCallDepth--;
    }
    if (trace) {
        sTraceDepth--;
        indent();
        printf("%s %s%s ", shown, classCall ? "+" : "-", name);
    }
    // The called code may have grown and moved the Perl stack, so the local pointer has to be read
    // again.
    SPAGAIN;
    if (!failed && takeCallError(aTHX_ err, exitStatus)) {
        failed = true;
        if (trace)
            printf("ERROR: %s\n", ZNDStr_String(err) ? ZNDStr_String(err) : "");
        // Discards whatever the failed call left on the stack.
        SP -= n;
        n = 0;
    }
    if (!failed) {
        failed = !collectResults(aTHX_ SP, n, list, flags & 0x20, trace, name, result, err);
        SP -= n;
    }
    PUTBACK;
    if (trace)
        fflush(stdout);
    // Frees the arguments and the mortal results, so it must come after collectResults has turned
    // them into objects.
    FREETMPS;
    LEAVE;
    return failed;
}
