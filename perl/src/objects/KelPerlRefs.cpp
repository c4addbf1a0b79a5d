// Object references: a reference, blessed into KelPerl::Object, to the one
// read-only integer the bridge keeps per object (its address).  The object
// is retained while that integer lives; the core tells the bridge of every
// deallocation, after which the integer holds -1.  A deallocation on a
// thread that does not run the interpreter is handed over (KelPerlMailbox.cpp):
// every read of the table takes those first.
#include "interp/KelPerlObjC.h"
#include "interp/KelPerlPerl.h"
#include "objects/KelPerlRefs.h"

#include <KelCore/ZNHash.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNOptions.h>
#include <objc/runtime.h>

#include <vector>

namespace {

bool sObserving;

const IV kDeallocated = -1;

void setShared(pTHX_ SV *iv, IV value) {
    SvREADONLY_off(iv);
    sv_setiv(iv, value);
    SvREADONLY_on(iv);
}

KelPerlSideRecord *findSide(KelPerlState *state, id object) {
    ZNHashEntry *entry = ZNHash_FindEntry(&state->sides, object);
    return entry ? static_cast<KelPerlSideRecord *>(ZNHash_GetValue(entry)) : nullptr;
}

KelPerlSideRecord *makeSide(KelPerlState *state, id object) {
    int isNew = 0;
    ZNHashEntry *entry = ZNHash_CreateEntry(&state->sides, object, &isNew);
    if (isNew)
        ZNHash_SetValue(entry, new KelPerlSideRecord());
    return static_cast<KelPerlSideRecord *>(ZNHash_GetValue(entry));
}

void freeSide(pTHX_ KelPerlSideRecord *side) {
    if (side->enumerator)
        (void)KelPerlObjC_Release(side->enumerator);
    SvREFCNT_dec(reinterpret_cast<SV *>(side->hash));
    SvREFCNT_dec(reinterpret_cast<SV *>(side->array));
    delete side;
}

// Whether the object's integer holds a retain (the object is a retained
// kind); unowned integers are rare and counted, so that most asks are free.
bool isOwned(KelPerlState *state, id object) {
    if (!state->unowned)
        return true;
    KelPerlSideRecord *side = findSide(state, object);
    return !side || !side->unowned;
}

void setUnowned(KelPerlState *state, KelPerlSideRecord *side, bool unowned) {
    if (side->unowned != unowned)
        state->unowned += unowned ? 1 : -1;
    side->unowned = unowned;
}

void dropSide(KelPerlState *state, id object) {
    ZNHashEntry *entry = ZNHash_FindEntry(&state->sides, object);
    if (!entry)
        return;
    auto *side = static_cast<KelPerlSideRecord *>(ZNHash_GetValue(entry));
    ZNHash_DeleteEntry(entry);
    setUnowned(state, side, false);
    dTHXa(state->interp);
    freeSide(aTHX_ side);
}

// Removes the object's entry from the record; its integer, or NULL when it
// had none, and whether that integer held a retain.
SV *removeEntry(KelPerlState *state, id object, bool *owned = nullptr) {
    if (!object || !state)
        return nullptr;
    if (!state->objects.find(object))
        return nullptr;
    SV *iv;
    {
        KelPerlTableChange change(state);
        iv = state->objects.remove(object);
    }
    ZNId_Forgotten();
    if (owned)
        *owned = isOwned(state, object);
    dropSide(state, object);
    return iv;
}

void forgetIn(KelPerlState *state, id object) {
    SV *iv = removeEntry(state, object);
    if (!iv)
        return;
    dTHXa(state->interp);
    setShared(aTHX_ iv, kDeallocated);
}

void deallocatedIn(KelPerlState *state, void *object) {
    if (KelPerl_OnInterpThread(state))
        forgetIn(state, static_cast<id>(object));
    else
        KelPerl_PostFreed(state, static_cast<id>(object));
}

void objectDeallocated(id object) { KelPerl_ForEachState(deallocatedIn, object); }

void fail(ZNDStr *err, int *failed, const char *message) {
    if (err)
        ZNDStr_Append(err, message, -1);
    if (failed)
        *failed = 1;
}

} // namespace

void KelPerl_InitObjectTable(void) {
    if (sObserving)
        return;
    sObserving = true;
    ZNId_AddDeallocObserver(objectDeallocated);
}

void KelPerl_ForgetFreed(KelPerlState *state, id object) { forgetIn(state, object); }

void KelPerl_InitStateObjects(KelPerlState *state) {
    state->objects.clear();
    ZNHash_Init(&state->sides, ZNHASH_ONE_WORD_KEYS);
    state->unowned = 0;
}

void KelPerl_ClearObjectTable(pTHX_ KelPerlState *state) {
    // Taken out first: a -dealloc the releases run finds no entry.
    KelPerl_Settle(state);
    std::vector<id> retained;
    std::vector<SV *> integers;
    state->objects.forEach([&](SV *iv) {
        auto object = reinterpret_cast<id>(SvIVX(iv));
        if (KelPerlObjC_IsRetainedKind(object) && isOwned(state, object))
            retained.push_back(object);
        integers.push_back(iv);
    });
    std::vector<KelPerlSideRecord *> sides;
    ZNHashSearch search;
    for (ZNHashEntry *entry = ZNHash_FirstEntry(&state->sides, &search); entry;
         entry = ZNHash_NextEntry(&search))
        sides.push_back(static_cast<KelPerlSideRecord *>(ZNHash_GetValue(entry)));
    {
        KelPerlTableChange change(state);
        ZNHash_Delete(&state->sides);
        KelPerl_InitStateObjects(state);
    }
    // Out of the table first: other threads read the integers of its entries.
    for (SV *iv : integers)
        setShared(aTHX_ iv, kDeallocated);
    while (state->spareCount)
        SvREFCNT_dec(state->spares[--state->spareCount]);
    void *pool = KelPerlObjC_PushPool();
    for (KelPerlSideRecord *side : sides)
        freeSide(aTHX_ side);
    for (id object : retained)
        (void)KelPerlObjC_Release(object);
    (void)KelPerlObjC_PopPool(pool);
}

extern "C" id *KelPerl_EnumeratorSlot(id object) {
    dTHX;
    KelPerlState *state = KelPerl_State(aTHX);
    KelPerl_Settle(state);
    if (!state || !object || !state->objects.find(object))
        return nullptr;
    return &makeSide(state, object)->enumerator;
}

namespace {

HV *objectStashOf(pTHX_ KelPerlState *state) {
    return state && state->objectStash ? state->objectStash : KelPerl_ObjectStash(aTHX);
}

bool isObjectRefIn(pTHX_ KelPerlState *state, SV *value) {
    if (!value || !SvROK(value))
        return false;
    SV *referent = SvRV(value);
    return SvOBJECT(referent) && SvSTASH(referent) == objectStashOf(aTHX_ state);
}

} // namespace

bool KelPerl_IsObjectRef(pTHX_ SV *value) {
    return isObjectRefIn(aTHX_ KelPerl_State(aTHX), value);
}

bool KelPerl_IsObjectRefIn(pTHX_ KelPerlState *state, SV *value) {
    return isObjectRefIn(aTHX_ state, value);
}

namespace {

// A new reference to `referent`, which it takes a count of: a spare, or a new value.
SV *newRef(pTHX_ KelPerlState *state, SV *referent) {
    SV *rv = state->spareCount ? state->spares[--state->spareCount] : newSV_type(SVt_IV);
    SvRV_set(rv, referent);
    SvROK_on(rv);
    return rv;
}

// The object's new integer, blessed and read-only, as sv_bless would make
// it (overloading is the stash's), in one step.
SV *newInteger(pTHX_ KelPerlState *state, id object) {
    SV *iv = newSV_type(SVt_PVMG);
    SvIV_set(iv, reinterpret_cast<IV>(object));
    SvFLAGS(iv) |= SVf_IOK | SVp_IOK | SVs_OBJECT;
    SvSTASH_set(iv, MUTABLE_HV(SvREFCNT_inc_simple_NN(objectStashOf(aTHX_ state))));
    SvREADONLY_on(iv);
    return iv;
}

// The object's reference: into `target` when there is one (NULL then), else
// a new reference (or NULL) that the caller owns.  A failure leaves `target`
// undefined.
SV *wrapIn(pTHX_ KelPerlState *state, SV *target, id object, ZNDStr *err, bool own) {
    KelPerl_Settle(state);
    // An object with an integer is registered (the table hears of every
    // deallocation, other threads' taken first): it needs neither the check
    // nor the registration.
    SV *iv = state->objects.find(object);
    bool known = iv || (object && ZNId_Lookup(object));
    if (ZNOpt_CheckMethodDescription && !known) {
        if (const char *problem = ZNId_Check(object)) {
            if (target)
                sv_setsv(target, &PL_sv_undef);
            if (err)
                ZNDStr_Appendf(err, "%s (object at 0x%lx)", problem,
                               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)));
            else
                Perl_warn(aTHX_ "%s (object at 0x%lx)", problem,
                          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)));
            return nullptr;
        }
    }
    // A new value (the usual target) becomes the reference itself.
    SV *rv = target && SvTYPE(target) == SVt_NULL && !SvMAGICAL(target) && !SvREADONLY(target)
                 ? target
                 : nullptr;
    if (iv) {
        if (rv)
            sv_setrv_inc(rv, iv);
        else
            rv = newRef(aTHX_ state, SvREFCNT_inc_simple_NN(iv));
    } else {
        bool retained = KelPerlObjC_IsRetainedKind(object);
        iv = newInteger(aTHX_ state, object);
        // Only references count, but nil's integer keeps the one it was made with.
        if (!object)
            SvREFCNT_inc_simple_void_NN(iv);
        if (rv)
            sv_setrv_noinc(rv, iv);
        else
            rv = newRef(aTHX_ state, iv);
        bool entered;
        {
            KelPerlTableChange change(state);
            entered = state->objects.insert(iv, retained && own);
        }
        if (!entered) {
            SvREFCNT_dec(rv);
            if (target)
                sv_setsv(target, &PL_sv_undef);
            if (err)
                ZNDStr_Append(err, "out of memory", -1);
            return nullptr;
        }
        // A new integer's object has no side record yet.
        if (retained && !own)
            setUnowned(state, makeSide(state, object), true);
        if (object && !known) {
            ZNDStr problem;
            ZNDStr_Init(&problem);
            if (ZNId_RegisterRaw(object, &problem) == ZNID_FAILED)
                Perl_warn(aTHX_ "internal check: object not registered: %s",
                          ZNDStr_String(&problem));
            ZNDStr_Clear(&problem);
        }
        // Last: a -retain written in Perl finds the object's integer in place
        // (and may change the table).  One that raises leaves the integer
        // without a retain, and no value.
        if (id raised = retained && own ? KelPerlObjC_RetainGuarded(object) : nil) {
            setUnowned(state, makeSide(state, object), true);
            KelPerlObjC_AppendRaised(err, raised);
            if (rv != target)
                SvREFCNT_dec(rv);
            if (target)
                sv_setsv(target, &PL_sv_undef);
            return nullptr;
        }
    }
    if (target && rv != target) {
        sv_setsv(target, rv);
        SvREFCNT_dec(rv);
        return target;
    }
    return rv;
}

BOOL wrap(pTHX_ SV *target, id object, ZNDStr *err, bool own) {
    KelPerlState *state = KelPerl_State(aTHX);
    if (!state) {
        sv_setsv(target, &PL_sv_undef);
        if (err)
            ZNDStr_Append(err, "KelPerl is not loaded in this interpreter", -1);
        return NO;
    }
    return wrapIn(aTHX_ state, target, object, err, own) ? YES : NO;
}

} // namespace

SV *KelPerl_NewObjectRef(pTHX_ id object, ZNDStr *err) {
    KelPerlState *state = KelPerl_State(aTHX);
    if (!state) {
        if (err)
            ZNDStr_Append(err, "KelPerl is not loaded in this interpreter", -1);
        return nullptr;
    }
    return wrapIn(aTHX_ state, nullptr, object, err, true);
}

void KelPerl_RecycleTemps(pTHX_ KelPerlState *state) {
    if (!state || !state->objectStash)
        return;
    constexpr int kMost = sizeof state->spares / sizeof state->spares[0];
    for (SSize_t i = PL_tmps_ix; i > PL_tmps_floor && state->spareCount < kMost; i--) {
        SV *sv = PL_tmps_stack[i];
        // Only a reference exactly as made, owned by the mortal alone (a
        // body that kept it, weakened or changed it leaves it alone); a
        // call's arguments lost their TEMP flag when the sub was entered.
        if (!sv || SvREFCNT(sv) != 1 || (SvFLAGS(sv) & ~SVs_TEMP) != (SVf_ROK | SVt_IV))
            continue;
        SV *referent = SvRV(sv);
        if (!SvOBJECT(referent) || SvSTASH(referent) != state->objectStash)
            continue;
        PL_tmps_stack[i] = nullptr;
        SvRV_set(sv, nullptr);
        SvFLAGS(sv) = SVt_IV;
        state->spares[state->spareCount++] = sv;
        // What FREETMPS would have done; Perl code it runs finds the spare plain.
        SvREFCNT_dec_NN(referent);
    }
}

extern "C" BOOL KelPerl_WrapId(SV *target, id object, ZNDStr *err) {
    dTHX;
    return wrap(aTHX_ target, object, err, true);
}

BOOL KelPerl_WrapIdUnowned(pTHX_ SV *target, id object, ZNDStr *err) {
    return wrap(aTHX_ target, object, err, false);
}

bool KelPerl_IsCountingSelector(SEL selector) {
    static const SEL retain = sel_registerName("retain");
    static const SEL release = sel_registerName("release");
    static const SEL dealloc = sel_registerName("dealloc");
    return selector && (sel_isEqual(selector, release) || sel_isEqual(selector, retain) ||
                        sel_isEqual(selector, dealloc));
}

SV *KelPerl_NewMortalObjectSV(pTHX_ id object, ZNDStr *err) {
    SV *sv = sv_newmortal();
    return KelPerl_WrapId(sv, object, err) ? sv : nullptr;
}

namespace {

// The object the bridge's integer `referent` names, or nil with *failed set.
id objectOfReferent(KelPerlState *state, SV *referent, ZNDStr *err, int *failed) {
    if (!SvIOK(referent)) {
        fail(err, failed, "Illegal id");
        return nil;
    }
    KelPerl_Settle(state);
    IV address = SvIVX(referent);
    if (address == kDeallocated) {
        fail(err, failed, "Dealloc'ed object");
        return nil;
    }
    // Only the bridge's own integer names an object: a forged or copied one does not.
    SV *known =
        (address % 4 || !state) ? nullptr : state->objects.find(reinterpret_cast<void *>(address));
    if (known != referent) {
        fail(err, failed, "Illegal id");
        return nil;
    }
    return reinterpret_cast<id>(address);
}

} // namespace

bool KelPerl_UnwrapObjectRef(pTHX_ KelPerlState *state, SV *value, id *object, ZNDStr *err,
                             int *failed) {
    if (!state || !isObjectRefIn(aTHX_ state, value))
        return false;
    *failed = 0;
    *object = objectOfReferent(state, SvRV(value), err, failed);
    return true;
}

extern "C" id KelPerl_UnwrapIdRaw(SV *value, ZNDStr *err, int *failed) {
    dTHX;
    if (failed)
        *failed = 0;
    if (!value)
        return nil;
    if (SvROK(value)) {
        SV *referent = SvRV(value);
        KelPerlState *state = KelPerl_State(aTHX);
        if (!isObjectRefIn(aTHX_ state, value)) {
            fail(err, failed, "not an object");
            return nil;
        }
        return objectOfReferent(state, referent, err, failed);
    }
    if (!SvTRUE_nomg(value))
        return nil;
    if (SvPOK(value) || SvPOKp(value)) {
        if (Class cls = objc_lookUpClass(SvPV_nolen_const(value)))
            return reinterpret_cast<id>(cls);
    }
    fail(err, failed, "not an object");
    return nil;
}

extern "C" id KelPerl_UnwrapId(SV *value, ZNDStr *err, int *failed) {
    dTHX;
    if (value)
        SvGETMAGIC(value);
    return KelPerl_UnwrapIdRaw(value, err, failed);
}

extern "C" Class KelPerl_SVToClass(SV *value, ZNDStr *err, int *failed, int allowMeta) {
    int localFailed = 0;
    id object = KelPerl_UnwrapId(value, err, &localFailed);
    if (failed)
        *failed = localFailed;
    if (localFailed || !object)
        return Nil;
    if (KelPerlObjC_IsInstance(object)) {
        fail(err, failed, "not a class");
        return Nil;
    }
    if (!allowMeta && KelPerlObjC_IsMetaClass(object)) {
        fail(err, failed, "class is metaclass");
        return Nil;
    }
    return reinterpret_cast<Class>(object);
}

namespace {

bool isNilValue(pTHX_ SV *value) {
    int failed = 0;
    return KelPerl_UnwrapIdRaw(value, nullptr, &failed) == nil && !failed &&
           (SvROK(value) || !SvTRUE_nomg(value));
}

// Perl asks the hook before it calls DESTROY of a blessed value going
// away.  An object's integer whose end needs no Perl code and no pool (no
// side record; the object unretained, or released quietly: kept by others,
// or a string or number, with compiled -release and -dealloc) ends here;
// any other goes to DESTROY.
destroyable_proc_t sPreviousDestroyHook;

bool endsQuietly(pTHX_ KelPerlState *state, SV *iv) {
    if (!SvIOK(iv))
        return false;
    KelPerl_Settle(state);
    IV address = SvIVX(iv);
    if (address == kDeallocated)
        return true; // DESTROY has nothing to do
    auto object = reinterpret_cast<id>(address);
    size_t at = 0;
    SV *known = address && !(address % 4) ? state->objects.find(object, &at) : nullptr;
    if (known != iv || (ZNHash_Count(&state->sides) && findSide(state, object)))
        return false;
    // Without a side record the integer holds a retain as it was made.  The
    // asks of a compiled -retainCount leave the table as it is.
    bool releases = state->objects.retainsAt(at);
    if (releases && !KelPerlObjC_ReleasesQuietly(object))
        return false;
    // Out of the table first: a -dealloc the release runs finds no entry.
    {
        KelPerlTableChange change(state);
        state->objects.removeAt(at);
    }
    ZNId_Forgotten();
    // Being freed: its value alone marks it gone.
    SvIV_set(iv, kDeallocated);
    id raised = releases ? KelPerlObjC_Release(object) : nil;
    if (raised) {
        SV *message = KelPerl_ExceptionMessage(aTHX_ "KelPerl::Object::DESTROY", raised);
        Perl_ck_warner(aTHX_ packWARN(WARN_MISC), "\t(in cleanup) %" SVf, SVfARG(message));
    }
    return true;
}

bool destroyHook(pTHX_ SV *sv) {
    KelPerlState *state = KelPerl_State(aTHX);
    if (state && state->objectStash && SvSTASH(sv) == state->objectStash &&
        SvTYPE(sv) == SVt_PVMG && endsQuietly(aTHX_ state, sv))
        return false;
    return sPreviousDestroyHook ? sPreviousDestroyHook(aTHX_ sv) : true;
}

XS_INTERNAL(xsDestroy) {
    dXSARGS;
    if (items != 1)
        croak_xs_usage(cv, "obj");
    KelPerlState *state = KelPerl_State(aTHX);
    if (!state)
        XSRETURN_EMPTY;
    SV *self = ST(0);
    int failed = 0;
    id object = KelPerl_UnwrapIdRaw(self, nullptr, &failed);
    if (failed || !object)
        XSRETURN_EMPTY;
    bool owned = true;
    SV *iv = removeEntry(state, object, &owned);
    if (iv)
        setShared(aTHX_ iv, kDeallocated);
    if (iv && owned && KelPerlObjC_IsRetainedKind(object)) {
        void *pool = KelPerlObjC_PushPool();
        id exception = KelPerlObjC_Release(object);
        SV *message = exception
                          ? KelPerl_ExceptionMessage(aTHX_ "KelPerl::Object::DESTROY", exception)
                          : nullptr;
        KelPerlObjC_PopPool(pool);
        if (message)
            croak_sv(message);
    }
    XSRETURN_EMPTY;
}

XS_INTERNAL(xsNil) {
    dXSARGS;
    KelPerl_NeedState(aTHX_ "KelPerl::nil");
    if (items > 1)
        Perl_croak(aTHX_ "Usage: KelPerl::nil() or KelPerl::nil(obj)");
    if (items == 0) {
        ST(0) = KelPerl_NewMortalObjectSV(aTHX_ nil, nullptr);
        XSRETURN(1);
    }
    SV *arg = ST(0);
    SvGETMAGIC(arg);
    int failed = 0;
    (void)KelPerl_UnwrapIdRaw(arg, nullptr, &failed);
    bool objectOrFalse = KelPerl_IsObjectRef(aTHX_ arg) || (!SvROK(arg) && !SvTRUE_nomg(arg));
    if (!objectOrFalse)
        Perl_croak(aTHX_ "KelPerl::nil(obj): not an object");
    ST(0) = sv_2mortal(newSViv(isNilValue(aTHX_ arg) ? 1 : 0));
    XSRETURN(1);
}

XS_INTERNAL(xsObjectIsBad) {
    dXSARGS;
    KelPerl_NeedState(aTHX_ "KelPerl::object_is_bad");
    if (items != 1)
        Perl_croak(aTHX_ "Usage: KelPerl::object_is_bad(obj)");
    ZNDStr err;
    ZNDStr_Init(&err);
    int failed = 0;
    id object = KelPerl_UnwrapId(ST(0), &err, &failed);
    const char *message = failed ? ZNDStr_String(&err) : ZNId_Check(object);
    SV *result;
    if (message) {
        // 1 in numeric use, the message as a string.
        result = sv_2mortal(newSVpv(message, 0));
        SvUPGRADE(result, SVt_PVIV);
        SvIV_set(result, 1);
        SvIOK_on(result);
    } else {
        result = sv_2mortal(newSViv(0));
    }
    ZNDStr_Clear(&err);
    ST(0) = result;
    XSRETURN(1);
}

XS_INTERNAL(xsLookup) {
    dXSARGS;
    KelPerl_NeedState(aTHX_ "KelPerl::lookup");
    if (items != 1)
        Perl_croak(aTHX_ "Usage: KelPerl::lookup(name)");
    const char *name = SvPV_nolen(ST(0));
    ZNDStr err;
    ZNDStr_Init(&err);
    id object = ZNId_ParseRegistered(name, &err);
    if (object == ZNID_FAILED)
        KelPerl_CroakDStr(aTHX_ nullptr, &err);
    SV *result = KelPerl_NewMortalObjectSV(aTHX_ object, &err);
    if (!result)
        KelPerl_CroakDStr(aTHX_ "KelPerl::lookup", &err);
    ZNDStr_Clear(&err);
    ST(0) = result;
    XSRETURN(1);
}

// What a hash or array dereference of an object reference gives: one hash
// and one array per object, tied to it, so that an iteration keeps its place
// from one dereference to the next.  Their tie holds the object's integer
// weakly (else the object would never go); a reference that names no live
// object gets a tie of its own, whose use croaks with the reason.
SV *tiedContainer(pTHX_ SV *self, bool array) {
    KelPerlState *state = KelPerl_State(aTHX);
    KelPerlSideRecord *side = nullptr;
    KelPerl_Settle(state);
    if (state && KelPerl_IsObjectRef(aTHX_ self)) {
        int failed = 0;
        id object = KelPerl_UnwrapIdRaw(self, nullptr, &failed);
        if (!failed && state->objects.find(object))
            side = makeSide(state, object);
    }
    SV **slot = !side   ? nullptr
                : array ? reinterpret_cast<SV **>(&side->array)
                        : reinterpret_cast<SV **>(&side->hash);
    if (slot && *slot)
        return newRV_inc(*slot);
    SV *container = array ? reinterpret_cast<SV *>(newAV()) : reinterpret_cast<SV *>(newHV());
    SV *tie = newRV_inc(SvRV(self));
    if (slot)
        sv_rvweaken(tie);
    sv_magic(container, tie, PERL_MAGIC_tied, nullptr, 0);
    SvREFCNT_dec(tie);
    if (!slot)
        return newRV_noinc(container);
    *slot = container;
    return newRV_inc(container);
}

// The '%{}' and '@{}' overloads: the operand, the other operand, the swap flag.
void tiedXSub(pTHX_ CV *cv, bool array) {
    dXSARGS;
    if (items < 1 || !SvROK(ST(0)))
        Perl_croak(aTHX_ "Usage: %s(obj)", GvNAME(CvGV(cv)));
    ST(0) = sv_2mortal(tiedContainer(aTHX_ ST(0), array));
    XSRETURN(1);
}

XS_INTERNAL(xsTiedHash) { tiedXSub(aTHX_ cv, false); }
XS_INTERNAL(xsTiedArray) { tiedXSub(aTHX_ cv, true); }

} // namespace

void KelPerl_RegisterRefXSubs(pTHX) {
    if (PL_destroyhook != destroyHook) {
        if (!sPreviousDestroyHook)
            sPreviousDestroyHook = PL_destroyhook;
        PL_destroyhook = destroyHook;
    }
    (void)KelPerl_ObjectStash(aTHX);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::_hash", xsTiedHash);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::_array", xsTiedArray);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::DESTROY", xsDestroy);
    KelPerl_NewXS(aTHX_ "KelPerl::nil", xsNil);
    KelPerl_NewXS(aTHX_ "KelPerl::object_is_bad", xsObjectIsBad);
    KelPerl_NewXS(aTHX_ "KelPerl::lookup", xsLookup);
}
