// The retaining tie KelPerl::Magic: a tied scalar, array or hash keeps its
// values in a storage container and keeps every object a stored value
// names retained until the value is replaced or deleted, or the storage
// dies.  The key "selfObject" names the hash's own object: not retained,
// not listed.  Each call that lets objects go runs in a pool of its own, so
// they go at the end of the call unless retained elsewhere, except where
// what is autoreleased stays for the script (a pool the script made, a
// Perl method Objective-C called): they go with that pool then.
#include "interp/KelPerlObjC.h"
#include "interp/KelPerlPerl.h"
#include "objects/KelPerlSelfValue.h"
#include "objects/KelPerlRefs.h"

namespace {

// The hash storage of the interpreter's last FIRSTKEY or NEXTKEY.
HV *&iterating(pTHX) { return KelPerl_NeedState(aTHX_ "KelPerl::Magic")->iterating; }

const char kSelf[] = "selfObject";

// Retaining and letting go both choose their objects here, so the two sides stay balanced: a value
// that gives nil is neither retained on the way in nor autoreleased on the way out.
id namedObject(pTHX_ SV *value) {
    if (!value || !KelPerl_IsObjectRef(aTHX_ value))
        return nil;
    int failed = 0;
    id object = KelPerl_UnwrapIdRaw(value, nullptr, &failed);
    return failed || !KelPerlObjC_IsRetainedKind(object) ? nil : object;
}

// Length and bytes must both match, so a longer key that starts with the same ten characters is an
// ordinary key.
bool isSelfKey(pTHX_ SV *key) {
    STRLEN length = 0;
    const char *text = SvPV(key, length);
    return length == sizeof kSelf - 1 && memEQ(text, kSelf, length);
}

// The storage of a tie object: its referent.
SV *storageOf(pTHX_ SV *tie) {
    // Scripts can call these methods with any argument, so the package is checked before the
    // referent is used as storage. The match is exact: an object of a derived package is refused.
    if (!SvROK(tie) || !SvOBJECT(SvRV(tie)) || SvSTASH(SvRV(tie)) != KelPerl_MagicStash(aTHX))
        Perl_croak(aTHX_ "KelPerl::Magic: not a tie object of KelPerl::Magic");
    return SvRV(tie);
}

// Emptying the pool can run -dealloc code that raises. The exception then becomes a Perl error
// under the method's name.
void popPool(pTHX_ void *pool, const char *name) {
    if (id exception = KelPerlObjC_PopPool(pool))
        KelPerl_CroakException(aTHX_ name, exception, nullptr);
}

// The reference takes the storage's only count, so the storage lives as long as the tie does. The
// mortal goes by itself if nobody keeps it.
SV *newTie(pTHX_ SV *storage) {
    return sv_2mortal(sv_bless(newRV_noinc(storage), KelPerl_MagicStash(aTHX)));
}

XS_INTERNAL(xsTieHash) {
    dXSARGS;
    if (items != 1)
        Perl_croak(aTHX_ "Usage: KelPerl::Magic::TIEHASH(x)");
    ST(0) = newTie(aTHX_ reinterpret_cast<SV *>(newHV()));
    XSRETURN(1);
}

XS_INTERNAL(xsTieArray) {
    dXSARGS;
    if (items != 1)
        Perl_croak(aTHX_ "Usage: KelPerl::Magic::TIEARRAY(x)");
    ST(0) = newTie(aTHX_ reinterpret_cast<SV *>(newAV()));
    XSRETURN(1);
}

XS_INTERNAL(xsTieScalar) {
    dXSARGS;
    if (items != 1)
        Perl_croak(aTHX_ "Usage: KelPerl::Magic::TIESCALAR(x)");
    ST(0) = newTie(aTHX_ newSV(0));
    XSRETURN(1);
}

// With lvalue set a missing element is created, otherwise it gives null. A negative array index
// counts from the end, as av_fetch has it: -1 is the last element.
SV **slot(pTHX_ SV *storage, SV *element, bool lvalue) {
    if (SvTYPE(storage) == SVt_PVAV)
        return av_fetch(reinterpret_cast<AV *>(storage), SvIV(element), lvalue);
    HE *entry = hv_fetch_ent(reinterpret_cast<HV *>(storage), element, lvalue, 0);
    return entry ? &HeVAL(entry) : nullptr;
}

XS_INTERNAL(xsFetch) {
    dXSARGS;
    if (items < 1 || items > 2)
        Perl_croak(aTHX_ "Usage: KelPerl::Magic::FETCH(x[,elem])");
    SV *storage = storageOf(aTHX_ ST(0));
    bool container = SvTYPE(storage) == SVt_PVAV || SvTYPE(storage) == SVt_PVHV;
    // An array or hash needs a key and a scalar must have none, so two items are right for the
    // first and one for the second.
    if (container != (items == 2))
        Perl_croak(aTHX_ "Usage: KelPerl::Magic::FETCH(x[,elem])");
    // A tied scalar has no inner slot: the storage is itself the value.
    SV **found = container ? slot(aTHX_ storage, ST(1), false) : &storage;
    if (found && KelPerl_IsSelfValue(aTHX_ * found)) {
        // A counterpart's own object, as a reference of its own.
        bool dead = false;
        id self = KelPerl_SelfValueObject(aTHX_ * found, &dead);
        ST(0) = dead ? &PL_sv_undef : KelPerl_NewMortalObjectSV(aTHX_ self, nullptr);
        XSRETURN(1);
    }
    // The script gets a copy, so changing the result does not reach the storage past STORE and its
    // retain.
    ST(0) = found ? sv_mortalcopy(*found) : &PL_sv_undef;
    XSRETURN(1);
}

XS_INTERNAL(xsStore) {
    dXSARGS;
    if (items < 2 || items > 3)
        Perl_croak(aTHX_ "Usege: KelPerl::Magic::STORE(x[,elem],value)");
    SV *storage = storageOf(aTHX_ ST(0));
    bool container = SvTYPE(storage) == SVt_PVAV || SvTYPE(storage) == SVt_PVHV;
    if (container != (items == 3))
        Perl_croak(aTHX_ "Usege: KelPerl::Magic::STORE(x[,elem],value)");
    // The type is tested first, so an array index is never compared with the key. The result turns
    // retaining off below.
    bool self = SvTYPE(storage) == SVt_PVHV && isSelfKey(aTHX_ ST(1));
    // Opened before the store, so that the replaced object's autorelease lands in this pool and
    // takes effect when the call ends.
    void *pool = KelPerlObjC_PushPoolUnlessKept();
    // The value is the last argument in both forms: ST(2) with a key, ST(1) for a scalar.
    bool stored = KelPerl_MagicStore(ST(0), container ? ST(1) : nullptr, ST(items - 1), !self);
    if (!stored) {
        // Popped before the croak, which leaves the function and would skip the pop below.
        popPool(aTHX_ pool, "KelPerl::Magic::STORE");
        Perl_croak(aTHX_ "KelPerl::Magic::STORE: cannot store the element");
    }
    popPool(aTHX_ pool, "KelPerl::Magic::STORE");
    XSRETURN_EMPTY;
}

XS_INTERNAL(xsExists) {
    dXSARGS;
    if (items != 2)
        Perl_croak(aTHX_ "Usege: KelPerl::Magic::EXISTS(x,elem)");
    (void)storageOf(aTHX_ ST(0));
    bool exists = KelPerl_MagicExists(ST(0), ST(1));
    ST(0) = boolSV(exists);
    XSRETURN(1);
}

XS_INTERNAL(xsDelete) {
    dXSARGS;
    if (items != 2)
        Perl_croak(aTHX_ "Usege: KelPerl::Magic::DELETE(x,elem)");
    SV *storage = storageOf(aTHX_ ST(0));
    if (SvTYPE(storage) != SVt_PVHV)
        Perl_croak(aTHX_ "KelPerl::Magic::DELETE: not a tied hash");
    // The removed value's object is autoreleased into this pool, so it can die at the pop and not
    // in the middle of the hash's deletion.
    void *pool = KelPerlObjC_PushPoolUnlessKept();
    (void)KelPerl_MagicDelete(ST(0), ST(1));
    popPool(aTHX_ pool, "KelPerl::Magic::DELETE");
    XSRETURN_EMPTY;
}

// The next key of the hash's iteration that is not "selfObject", or undef.
SV *nextKey(pTHX_ HV *hash) {
    while (HE *entry = hv_iternext(hash)) {
        SV *key = hv_iterkeysv(entry);
        if (!isSelfKey(aTHX_ key))
            return sv_mortalcopy(key);
    }
    return &PL_sv_undef;
}

XS_INTERNAL(xsFirstKey) {
    dXSARGS;
    if (items != 1)
        Perl_croak(aTHX_ "Usege: KelPerl::Magic::FIRSTKEY(x)");
    SV *storage = storageOf(aTHX_ ST(0));
    // An array's keys are its indexes, worked out from the previous key alone, so this walk needs
    // no iterator and no record in the state.
    if (SvTYPE(storage) == SVt_PVAV) {
        ST(0) = av_top_index(reinterpret_cast<AV *>(storage)) >= 0 ? sv_2mortal(newSViv(0))
                                                                   : &PL_sv_undef;
        XSRETURN(1);
    }
    if (SvTYPE(storage) != SVt_PVHV)
        XSRETURN_UNDEF;
    HV *hash = reinterpret_cast<HV *>(storage);
    // A hash has a single built-in iterator. Noting whose walk was last lets NEXTKEY continue
    // directly in the usual case.
    iterating(aTHX) = hash;
    hv_iterinit(hash);
    ST(0) = nextKey(aTHX_ hash);
    XSRETURN(1);
}

XS_INTERNAL(xsNextKey) {
    dXSARGS;
    if (items != 2)
        Perl_croak(aTHX_ "Usege: KelPerl::Magic::NEXTKEY(x,elem)");
    SV *storage = storageOf(aTHX_ ST(0));
    if (SvTYPE(storage) == SVt_PVAV) {
        // With five elements the top index is 4: after key 3 comes 4, and after key 4 the
        // candidate 5 is past the top and ends the walk.
        IV next = SvIV(ST(1)) + 1;
        ST(0) = next <= av_top_index(reinterpret_cast<AV *>(storage)) ? sv_2mortal(newSViv(next))
                                                                      : &PL_sv_undef;
        XSRETURN(1);
    }
    if (SvTYPE(storage) != SVt_PVHV)
        XSRETURN_UNDEF;
    HV *hash = reinterpret_cast<HV *>(storage);
    if (hash != iterating(aTHX)) {
        // Another hash's walk came between: find the given key again.
        iterating(aTHX) = hash;
        // ST(1) is the key the script was given last. The scan stops on its entry, so nextKey
        // below steps to the one after it, at the cost of a walk from the start.
        hv_iterinit(hash);
        while (HE *entry = hv_iternext(hash))
            if (sv_eq(hv_iterkeysv(entry), ST(1)))
                break;
    }
    ST(0) = nextKey(aTHX_ hash);
    XSRETURN(1);
}

XS_INTERNAL(xsDestroy) {
    dXSARGS;
    if (items != 1)
        Perl_croak(aTHX_ "Usage: KelPerl::Magic::DESTROY(x)");
    SV *storage = storageOf(aTHX_ ST(0));
    // The state may be null here, so it is asked for directly and not through iterating(). The
    // pointer is cleared because a new hash could later get the same address and be taken for the
    // one in progress.
    if (KelPerlState *state = KelPerl_State(aTHX))
        if (storage == reinterpret_cast<SV *>(state->iterating))
            state->iterating = nullptr;
    void *pool = KelPerlObjC_PushPoolUnlessKept();
    if (SvTYPE(storage) == SVt_PVAV) {
        AV *array = reinterpret_cast<AV *>(storage);
        // Only the objects' retains are given back here. The Perl values stay in place and are
        // freed by Perl with the storage.
        for (SSize_t i = 0; i <= av_top_index(array); i++)
            if (SV **element = av_fetch(array, i, 0))
                if (id object = namedObject(aTHX_ * element))
                    KelPerlObjC_Autorelease(object);
    } else if (SvTYPE(storage) == SVt_PVHV) {
        HV *hash = reinterpret_cast<HV *>(storage);
        (void)hv_delete(hash, kSelf, sizeof kSelf - 1, G_DISCARD);
        hv_iterinit(hash);
        while (HE *entry = hv_iternext(hash))
            if (id object = namedObject(aTHX_ HeVAL(entry)))
                KelPerlObjC_Autorelease(object);
    } else if (id object = namedObject(aTHX_ storage)) {
        KelPerlObjC_Autorelease(object);
    }
    popPool(aTHX_ pool, "KelPerl::Magic::DESTROY");
    XSRETURN_EMPTY;
}

// The objects of elements from `first` on let go (at the end of the call).
void releaseFrom(pTHX_ AV *array, SSize_t first) {
    for (SSize_t i = first; i <= av_top_index(array); i++)
        if (SV **element = av_fetch(array, i, 0))
            if (id object = namedObject(aTHX_ * element))
                KelPerlObjC_Autorelease(object);
}

SV *arrayStorage(pTHX_ SV *tie, const char *name) {
    SV *storage = storageOf(aTHX_ tie);
    if (SvTYPE(storage) != SVt_PVAV)
        Perl_croak(aTHX_ "KelPerl::Magic::%s: not a tied array", name);
    return storage;
}

XS_INTERNAL(xsFetchSize) {
    dXSARGS;
    if (items != 1)
        Perl_croak(aTHX_ "Usage: KelPerl::Magic::FETCHSIZE(x)");
    AV *array = reinterpret_cast<AV *>(arrayStorage(aTHX_ ST(0), "FETCHSIZE"));
    ST(0) = sv_2mortal(newSViv(av_top_index(array) + 1));
    XSRETURN(1);
}

XS_INTERNAL(xsStoreSize) {
    dXSARGS;
    if (items != 2)
        Perl_croak(aTHX_ "Usage: KelPerl::Magic::STORESIZE(x,count)");
    AV *array = reinterpret_cast<AV *>(arrayStorage(aTHX_ ST(0), "STORESIZE"));
    IV count = SvIV(ST(1));
    if (count < 0)
        count = 0;
    void *pool = KelPerlObjC_PushPoolUnlessKept();
    // Let go before av_fill, which frees the values that name the objects. Cutting five elements
    // to 2 lets go 2, 3 and 4 and fills to index 1; growing five to 8 starts at 8, past the top
    // index 4, and lets nothing go.
    releaseFrom(aTHX_ array, count);
    av_fill(array, count - 1);
    popPool(aTHX_ pool, "KelPerl::Magic::STORESIZE");
    XSRETURN_EMPTY;
}

// EXTEND is only a hint of the coming size. The storage grows when elements are stored, so nothing
// is done.
XS_INTERNAL(xsExtend) {
    dXSARGS;
    PERL_UNUSED_VAR(items);
    XSRETURN_EMPTY;
}

XS_INTERNAL(xsClear) {
    dXSARGS;
    if (items != 1)
        Perl_croak(aTHX_ "Usage: KelPerl::Magic::CLEAR(x)");
    SV *storage = storageOf(aTHX_ ST(0));
    void *pool = KelPerlObjC_PushPoolUnlessKept();
    if (SvTYPE(storage) == SVt_PVAV) {
        releaseFrom(aTHX_ reinterpret_cast<AV *>(storage), 0);
        av_clear(reinterpret_cast<AV *>(storage));
    } else if (SvTYPE(storage) == SVt_PVHV) {
        HV *hash = reinterpret_cast<HV *>(storage);
        // Taken out before the walk, so that its unretained object is not autoreleased with the
        // others. hv_delete returns a mortal; the extra count keeps the value alive, and hv_store
        // takes that count over below.
        SV *self = hv_delete(hash, kSelf, sizeof kSelf - 1, 0);
        if (self)
            self = SvREFCNT_inc_simple_NN(self);
        // The values must still be there to name their objects, so this pass comes before
        // hv_clear. Autorelease keeps each object alive while the values are freed.
        hv_iterinit(hash);
        while (HE *entry = hv_iternext(hash))
            if (id object = namedObject(aTHX_ HeVAL(entry)))
                KelPerlObjC_Autorelease(object);
        hv_clear(hash);
        // The hash's own object stays: clearing its values does not disown it.
        if (self)
            (void)hv_store(hash, kSelf, sizeof kSelf - 1, self, 0);
    }
    popPool(aTHX_ pool, "KelPerl::Magic::CLEAR");
    XSRETURN_EMPTY;
}

} // namespace

namespace {

// The same test as storageOf, but it answers false where that one croaks.
bool isTieObject(pTHX_ SV *tie) {
    return tie && SvROK(tie) && SvOBJECT(SvRV(tie)) &&
           SvSTASH(SvRV(tie)) == KelPerl_MagicStash(aTHX);
}

// Kinds are 0 for a scalar, 1 for an array and 2 for a hash. Perl keeps a scalar's tie under a
// magic type of its own.
char magicType(int kind) { return kind == 0 ? PERL_MAGIC_tiedscalar : PERL_MAGIC_tied; }

// Stores a copy of `value` in `slot`, letting the old object go and retaining the new.
void storeInSlot(pTHX_ SV *target, SV *value, int retain) {
    // The old object is read from the slot before sv_setsv overwrites it. It is autoreleased and
    // not released, so storing the object already there does not destroy it before the new retain.
    // With retain 0 neither count changes, so a slot must be used with the same setting
    // throughout.
    if (retain) {
        KelPerl_AutoreleaseValue(aTHX_ target);
        KelPerl_RetainValue(aTHX_ value);
    }
    sv_setsv(target, value ? value : &PL_sv_undef);
}

} // namespace

// The tie object is borrowed: the container's magic owns it. Null when the container has no tie of
// that kind.
extern "C" SV *KelPerl_TieObject(SV *container, int kind) {
    dTHX;
    if (!container || !SvRMAGICAL(container))
        return nullptr;
    MAGIC *mg = mg_find(container, magicType(kind));
    return mg ? mg->mg_obj : nullptr;
}

extern "C" BOOL KelPerl_IsMagicTied(SV *container, int kind) {
    dTHX;
    return isTieObject(aTHX_ KelPerl_TieObject(container, kind));
}

// The kind is read from the storage's type, so nothing else has to record it. -1 means not a tie
// object of this package, which the functions below use as their check.
extern "C" int KelPerl_MagicKind(SV *tie) {
    dTHX;
    if (!isTieObject(aTHX_ tie))
        return -1;
    svtype type = SvTYPE(SvRV(tie));
    return type == SVt_PVHV ? 2 : type == SVt_PVAV ? 1 : 0;
}

// Returns the container to use from now on. The old one becomes the storage, and the caller owns
// the new one in its place. A container tied already comes back as it is, and a bad argument gives
// null with no ownership changed.
extern "C" SV *KelPerl_MagicTie(SV *container, int kind) {
    dTHX;
    if (!container || kind < 0 || kind > 2)
        return nullptr;
    if (KelPerl_IsMagicTied(container, kind))
        return container;
    SV *tied = kind == 2   ? reinterpret_cast<SV *>(newHV())
               : kind == 1 ? reinterpret_cast<SV *>(newAV())
                           : newSV(0);
    // The package moves from the old container (now the storage) to the new one.
    if (SvOBJECT(container)) {
        // Read before the tie object is made, because that blesses the old container into
        // KelPerl::Magic and its own package would be lost.
        HV *stash = SvSTASH(container);
        // A fresh scalar starts below the type of a blessed one and is raised to it. Perl cannot
        // lower a type, hence the test.
        if (SvTYPE(tied) < SvTYPE(container))
            sv_upgrade(tied, SvTYPE(container));
        sv_bless(sv_2mortal(newRV_inc(tied)), stash);
    }
    // The tie object takes over the caller's hold on the old container.
    SV *tie = sv_bless(newRV_noinc(container), KelPerl_MagicStash(aTHX));
    sv_magic(tied, tie, magicType(kind), nullptr, 0);
    // sv_magic took a count of its own, so dropping this one leaves the magic as the tie object's
    // only owner.
    SvREFCNT_dec(tie);
    return tied;
}

// The value returned is borrowed from the storage. A scalar ignores the element; an array or hash
// without one gives null.
extern "C" SV *KelPerl_MagicFetch(SV *tie, SV *element, int lvalue) {
    dTHX;
    int kind = KelPerl_MagicKind(tie);
    if (kind < 0)
        return nullptr;
    if (kind == 0)
        return SvRV(tie);
    SV **found = element ? slot(aTHX_ SvRV(tie), element, lvalue) : nullptr;
    return found ? *found : nullptr;
}

extern "C" SV *KelPerl_MagicHashFetch(SV *tie, const char *key, int length, int lvalue) {
    dTHX;
    if (KelPerl_MagicKind(tie) != 2 || !key)
        return nullptr;
    // A negative length tells hv_fetch that the key's bytes are UTF-8.
    SV **found = hv_fetch(reinterpret_cast<HV *>(SvRV(tie)), key, length, lvalue);
    return found ? *found : nullptr;
}

// Opens no pool, so the replaced object goes to whichever is open; xsStore brings its own. The
// slot is created when missing, and false means there was no tie or no slot to store in.
extern "C" BOOL KelPerl_MagicStore(SV *tie, SV *element, SV *value, int retain) {
    dTHX;
    SV *target = KelPerl_MagicFetch(tie, element, true);
    if (!target)
        return false;
    storeInSlot(aTHX_ target, value, retain);
    return true;
}

// The key is not examined here: a caller that stores "selfObject" must pass retain as 0, since
// DESTROY and CLEAR never give back a retain for that key.
extern "C" BOOL KelPerl_MagicHashStore(SV *tie, const char *key, int length, SV *value,
                                       int retain) {
    dTHX;
    SV *target = KelPerl_MagicHashFetch(tie, key, length, true);
    if (!target)
        return false;
    storeInSlot(aTHX_ target, value, retain);
    return true;
}

extern "C" BOOL KelPerl_MagicExists(SV *tie, SV *element) {
    dTHX;
    int kind = KelPerl_MagicKind(tie);
    if (kind == 1) {
        IV index = SvIV(element);
        // Unlike FETCH, a negative index does not count from the end: it never exists.
        return index >= 0 && av_exists(reinterpret_cast<AV *>(SvRV(tie)), index);
    }
    return kind == 2 && !isSelfKey(aTHX_ element) &&
           hv_exists_ent(reinterpret_cast<HV *>(SvRV(tie)), element, 0);
}

extern "C" BOOL KelPerl_MagicDelete(SV *tie, SV *key) {
    dTHX;
    if (KelPerl_MagicKind(tie) != 2)
        return false;
    HV *hash = reinterpret_cast<HV *>(SvRV(tie));
    // Looked up before the deletion, while the value still names its object. A key that is not
    // there is no error, and the answer is still true.
    HE *entry = hv_fetch_ent(hash, key, 0, 0);
    // "selfObject" is deleted like the others, but its object holds no retain to give back.
    if (entry && !isSelfKey(aTHX_ key))
        KelPerl_AutoreleaseValue(aTHX_ HeVAL(entry));
    (void)hv_delete_ent(hash, key, G_DISCARD, 0);
    return true;
}

extern "C" id KelPerl_MagicKeys(SV *tie) {
    dTHX;
    int kind = KelPerl_MagicKind(tie);
    if (kind == 1) {
        AV *array = reinterpret_cast<AV *>(SvRV(tie));
        SSize_t count = av_top_index(array) + 1;
        id keys = KelPerlObjC_NewArray(static_cast<size_t>(count));
        for (SSize_t i = 0; i < count; i++)
            KelPerlObjC_ArrayAdd(keys, KelPerlObjC_LongLong(i));
        return keys;
    }
    // A tied scalar, or something that is no tie of this package, has no keys and gives an empty
    // array.
    id keys = KelPerlObjC_NewArray(0);
    if (kind != 2)
        return keys;
    // Its own walk: a Perl walk of the same hash in progress goes on after.
    HV *hash = reinterpret_cast<HV *>(SvRV(tie));
    // HvMAX is the number of buckets less one, so eight buckets run from 0 to 7. HvARRAY is null
    // until the hash first needs its buckets.
    for (I32 bucket = 0; bucket <= static_cast<I32>(HvMAX(hash)); bucket++)
        for (HE *entry = HvARRAY(hash) ? HvARRAY(hash)[bucket] : nullptr; entry;
             entry = HeNEXT(entry)) {
            STRLEN length = 0;
            const char *text = HePV(entry, length);
            if (length == sizeof kSelf - 1 && memEQ(text, kSelf, length))
                continue;
            // The key's UTF-8 flag goes along with its bytes, as the bytes alone do not tell how
            // to read them.
            KelPerlObjC_ArrayAdd(keys, KelPerlObjC_String(text, length, HeUTF8(entry)));
        }
    return keys;
}

// Gives direct access past FETCH and STORE, borrowed from the tie. Code that changes values
// through it must keep their retains balanced itself. Null for an untied hash or one tied to
// another package.
HV *KelPerl_MagicHashStorage(pTHX_ HV *hash) {
    MAGIC *mg = SvRMAGICAL(hash) ? mg_find(reinterpret_cast<SV *>(hash), PERL_MAGIC_tied) : nullptr;
    SV *tie = mg ? mg->mg_obj : nullptr;
    if (!tie || !SvROK(tie) || !SvOBJECT(SvRV(tie)) ||
        SvSTASH(SvRV(tie)) != KelPerl_MagicStash(aTHX) || SvTYPE(SvRV(tie)) != SVt_PVHV)
        return nullptr;
    return reinterpret_cast<HV *>(SvRV(tie));
}

void KelPerl_RetainValue(pTHX_ SV *value) {
    if (id object = namedObject(aTHX_ value))
        KelPerlObjC_Retain(object);
}

// To be called while the value still names the object it is to let go, that is before it is
// overwritten or deleted. Each call must answer one earlier KelPerl_RetainValue.
void KelPerl_AutoreleaseValue(pTHX_ SV *value) {
    if (id object = namedObject(aTHX_ value))
        KelPerlObjC_Autorelease(object);
}

void KelPerl_RegisterMagicXSubs(pTHX) {
    KelPerl_NewXS(aTHX_ "KelPerl::Magic::TIEHASH", xsTieHash);
    KelPerl_NewXS(aTHX_ "KelPerl::Magic::TIEARRAY", xsTieArray);
    KelPerl_NewXS(aTHX_ "KelPerl::Magic::TIESCALAR", xsTieScalar);
    // One function serves all three kinds of tie, as it does for STORE and DESTROY, since they
    // share a package. Each tells the kind from the storage's type.
    KelPerl_NewXS(aTHX_ "KelPerl::Magic::FETCH", xsFetch);
    KelPerl_NewXS(aTHX_ "KelPerl::Magic::STORE", xsStore);
    KelPerl_NewXS(aTHX_ "KelPerl::Magic::EXISTS", xsExists);
    KelPerl_NewXS(aTHX_ "KelPerl::Magic::DELETE", xsDelete);
    KelPerl_NewXS(aTHX_ "KelPerl::Magic::FIRSTKEY", xsFirstKey);
    KelPerl_NewXS(aTHX_ "KelPerl::Magic::NEXTKEY", xsNextKey);
    KelPerl_NewXS(aTHX_ "KelPerl::Magic::DESTROY", xsDestroy);
    KelPerl_NewXS(aTHX_ "KelPerl::Magic::FETCHSIZE", xsFetchSize);
    KelPerl_NewXS(aTHX_ "KelPerl::Magic::STORESIZE", xsStoreSize);
    KelPerl_NewXS(aTHX_ "KelPerl::Magic::EXTEND", xsExtend);
    KelPerl_NewXS(aTHX_ "KelPerl::Magic::CLEAR", xsClear);
}
