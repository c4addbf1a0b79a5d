// The Tcl object type "KelTclObject": canonical values, the identity
// table, string forms and the reaction to deallocation.
//
// Internal representation: ptr1 is the id word (set in canonical values
// only), ptr2 the twin (the canonical value, one reference counted; null in
// canonical values, and the value itself in a canonical value handed out
// as it is, which no twin may refer to).
//
// The identity table maps an object to its canonical value; an entry with no
// value is a registered object whose canonical value was freed, kept until
// the object is deallocated.
#include "objects/KelTclValuesPrivate.h"
#include "define/KelTclMethodsPrivate.h"
#include "interp/KelTclThreads.h"

#import <Foundation/Foundation.h>
#include <objc/message.h>
#include <objc/runtime.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <KelCore/ZNClass.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNOptions.h>

static void freeIntRep(Tcl_Obj *value);
static void dupIntRep(Tcl_Obj *source, Tcl_Obj *copy);
static void updateString(Tcl_Obj *value);
static int setFromAny(Tcl_Interp *interp, Tcl_Obj *value);

extern "C" {
const Tcl_ObjType KelTclObjectType = {"KelTclObject", freeIntRep, dupIntRep, updateString,
                                      setFromAny};
}

static Class wrapperClass() {
    static Class cls = objc_lookUpClass("ZNTclObject");
    if (!cls)
        cls = objc_lookUpClass("ZNTclObject");
    return cls;
}

namespace {

// What the bridge asks of an instance's class when it makes and frees a
// value: one walk up its superclasses, kept per thread (in the thread's
// state, and for callers without it at hand in a thread-local copy).
// Superclasses never change; an entry also keeps the superclass, so a class
// at the address of one taken out of the runtime is walked afresh.
enum : unsigned char { kNeverRetained = 1, kWrapper = 2 };
thread_local KelTclClassFlags classFlagCache[1 << kKelTclClassFlagBits];

unsigned classFlagsIn(KelTclClassFlags *cache, Class cls) {
    Class super = class_getSuperclass(cls);
    KelTclClassFlags &slot =
        cache[(((uintptr_t)cls >> 4) * 0x9E3779B97F4A7C15ull) >> (64 - kKelTclClassFlagBits)];
    if (slot.cls == cls && slot.super == super)
        return slot.flags;
    Class pool = ZNNSAutoreleasePoolClass, protocol = ZNProtocolClass, wrapper = wrapperClass();
    // A class not rooted in NSObject may have no reference counting to send.
    unsigned flags = class_respondsToSelector(cls, @selector(retain)) &&
                             class_respondsToSelector(cls, @selector(release))
                         ? 0
                         : kNeverRetained;
    for (Class c = cls; c; c = class_getSuperclass(c)) {
        if ((pool && c == pool) || (protocol && c == protocol))
            flags |= kNeverRetained;
        if (wrapper && c == wrapper)
            flags |= kWrapper;
    }
    // Kept only once every class asked about is known.
    if (pool && protocol && wrapper)
        slot = KelTclClassFlags{cls, super, (unsigned char)flags};
    return flags;
}

unsigned classFlags(Class cls) { return classFlagsIn(classFlagCache, cls); }
unsigned classFlags(KelTclThread *thread, Class cls) {
    return classFlagsIn(thread->classFlags, cls);
}

} // namespace

// Classes, metaclasses, pools and protocols are never retained.
static bool isRetainable(KelTclThread *thread, id object) {
    if (!object)
        return false;
    Class cls = object_getClass(object);
    return !class_isMetaClass(cls) && !(classFlags(thread, cls) & kNeverRetained);
}

// Whether the object is a wrapper (it holds a Tcl value of its own).
static bool isWrapper(Class cls) { return !class_isMetaClass(cls) && (classFlags(cls) & kWrapper); }

extern "C" const char *KelTclObject_MarkerText(id object) {
    if (object == ZNID_FAILED)
        return "illegal object";
    if ((uintptr_t)object & 3)
        return "illegal id";
    return nullptr;
}

extern "C" void KelTclObject_RegisterType(void) {
    static bool done = false;
    if (done)
        return;
    done = true;
    Tcl_RegisterObjType(&KelTclObjectType);
}

static Tcl_Obj *newCanonical(id object) {
    Tcl_Obj *value = Tcl_NewObj();
    Tcl_InvalidateStringRep(value);
    value->typePtr = &KelTclObjectType;
    value->internalRep.twoPtrValue.ptr1 = (void *)object;
    value->internalRep.twoPtrValue.ptr2 = nullptr;
    return value;
}

// Whether the canonical value was handed out as it is.
static inline bool isHandedOut(Tcl_Obj *canonical) {
    return canonical->internalRep.twoPtrValue.ptr2 == canonical;
}

// A new canonical value of the object of one handed out as it is (whose
// type a script may change at any time) takes over the object's entry and
// what the old one owed it; the new one, one reference counted.
static Tcl_Obj *takeOver(KelTclThread *thread, Tcl_Obj *canonical) {
    id object = KelTclObject_CanonicalId(canonical);
    Tcl_Obj *fresh = newCanonical(object);
    if (KelTclIdTable::Slot *slot = object ? thread->ids.find(object) : nullptr)
        if (slot->value() == canonical)
            slot->setValue(fresh);
    if (KelTclRelease_TakeUnowned(thread, canonical))
        KelTclRelease_AddUnowned(fresh);
    Tcl_IncrRefCount(fresh);
    return fresh;
}

// The canonical value twins may refer to: one handed out as it is becomes
// a twin of the canonical value that takes over from it first.
static Tcl_Obj *hiddenCanonical(KelTclThread *thread, Tcl_Obj *canonical) {
    if (!isHandedOut(canonical))
        return canonical;
    Tcl_Obj *fresh = takeOver(thread, canonical);
    KelTclObjCommand_CanonicalGone(thread, canonical);
    canonical->internalRep.twoPtrValue.ptr1 = nullptr;
    canonical->internalRep.twoPtrValue.ptr2 = fresh;
    return fresh;
}

// The tables are each thread's (KelTclThreads.mm): made with the thread's state.
extern "C" void KelTclObject_InitTables(void) {
    static bool done = false;
    if (done)
        return;
    done = true;
    KelTclObject_RegisterType();
    ZNId_AddDeallocObserver(KelTcl_ObjectDeallocated);
}

extern "C" Tcl_Obj *KelTclObject_NewNilValue(void) {
    Tcl_Obj *nilValue = newCanonical(nil);
    ZNAssert(nilValue != nullptr);
    Tcl_IncrRefCount(nilValue);
    return nilValue;
}

static inline bool isObjectValue(Tcl_Obj *value) {
    return value && value->typePtr == &KelTclObjectType;
}

// Before a value's object is read: what other threads deallocated leaves
// the calling thread's table, its canonical values naming no object any more.
static inline void takeDeallocated() {
    if (KelTclThread *thread = KelTcl_FindThread())
        KelTcl_DrainDeallocated(thread);
}

extern "C" Tcl_Obj *KelTclObject_FindCanonical(id object) {
    KelTclThread *thread = KelTcl_Thread();
    if (!object)
        return thread->nilValue;
    KelTcl_DrainDeallocated(thread);
    KelTclIdTable::Slot *slot = thread->ids.find(object);
    Tcl_Obj *canonical = slot ? slot->value() : nullptr;
    if (!canonical)
        return nullptr;
    ZNAssert(isObjectValue(canonical) && KelTclObject_CanonicalId(canonical) == object &&
             (!canonical->internalRep.twoPtrValue.ptr2 || isHandedOut(canonical)));
    return canonical;
}

// A class's flags as a caller worked them out already (a lend asks them
// first): good while the object's class is still `cls`.
struct KnownFlags {
    Class cls;
    unsigned flags;
};

static Tcl_Obj *canonicalIn(KelTclThread *thread, id object, ZNDStr *err,
                            const KnownFlags *known = nullptr);

extern "C" Tcl_Obj *KelTclObject_Canonical(id object, ZNDStr *err) {
    KelTclObject_InitTables();
    if (const char *marker = KelTclObject_MarkerText(object)) {
        ZNDStr_Append(err, marker, -1);
        return nullptr;
    }
    return canonicalIn(KelTcl_Thread(), object, err);
}

// The object's slot in the table, made when new; null with a message when
// the table cannot grow.
static KelTclIdTable::Slot *insertSlot(KelTclIdTable &ids, id object, ZNDStr *err) {
    KelTclIdTable::Slot *slot = ids.insert(object);
    if (!slot)
        ZNDStr_Append(err, "out of memory for the identity table", -1);
    return slot;
}

// KelTclObject_Canonical with the calling thread's state at hand, for an
// object that is no marker, once the tables exist.
static Tcl_Obj *canonicalIn(KelTclThread *thread, id object, ZNDStr *err, const KnownFlags *known) {
    if (!object)
        return thread->nilValue;
    // An entry without a value is an object that had a canonical value since
    // it was last registered: the registry still knows it (both tables lose
    // it in the same deallocation hook, or before their next use when
    // another thread deallocated it).
    KelTcl_DrainDeallocated(thread);
    KelTclIdTable &ids = thread->ids;
    KelTclIdTable::Slot *slot = ids.find(object);
    if (slot) {
        if (Tcl_Obj *found = slot->value()) {
            ZNAssert(isObjectValue(found) && KelTclObject_CanonicalId(found) == object &&
                     (!found->internalRep.twoPtrValue.ptr2 || isHandedOut(found)));
            return found;
        }
    } else {
        if (ZNId_RegisterRaw(object, err) == ZNID_FAILED)
            return nullptr;
        if (!(slot = insertSlot(ids, object, err)))
            return nullptr;
    }
    // Scripts may run below and change the table: its slots move, so the
    // object's entry is found again after them (only the object's
    // deallocation removes it).
    if (class_isMetaClass(object_getClass(object))) {
        // Make sure the class is initialised before scripts use it.
        id raised = ZNGuard([&] {
            SEL sel = class_respondsToSelector(object_getClass(object), @selector(class))
                          ? @selector(class)
                          : @selector(self);
            IMP imp = objc_msg_lookup(object, sel);
            ((id(*)(id, SEL))imp)(object, sel);
        });
        if (raised) {
            ZNDStr_Appendf(err, "%@", raised);
            return nullptr;
        }
        if (!(slot = insertSlot(ids, object, err)))
            return nullptr;
    }
    // A class's initialisation may have made its canonical value already.
    if (Tcl_Obj *made = slot->value())
        return made;
    Tcl_Obj *canonical = newCanonical(object);
    // Known before the retain: a script -retain needs its receiver's value.
    slot->setValue(canonical);
    Class cls = object_getClass(object);
    bool retainable = known && known->cls == cls && !class_isMetaClass(cls)
                          ? !(known->flags & kNeverRetained)
                          : isRetainable(thread, object);
    if (retainable && KelTclRelease_Running(thread, object)) {
        // The receiver of a -release the bridge sends: no retain to give back.
        KelTclRelease_AddUnowned(canonical);
    } else if (retainable && KelTclRelease_TakePending(thread, object)) {
        // The retain a freed canonical value still held is this one's now.
    } else if (retainable) {
        // Held while the retain runs, so a script's own uses cannot free it.
        Tcl_IncrRefCount(canonical);
        id raised = ZNGuard([&] { [object retain]; });
        canonical->refCount--;
        if (raised) {
            if (KelTclIdTable::Slot *again = ids.find(object))
                if (again->value() == canonical)
                    again->setValue(nullptr);
            if (canonical->refCount == 0) {
                // Never retained: drop it without a release.
                canonical->typePtr = nullptr;
                Tcl_IncrRefCount(canonical);
                Tcl_DecrRefCount(canonical);
            }
            ZNDStr_Appendf(err, "%@ %@", [raised name], [raised reason]);
            return nullptr;
        }
    }
    return canonical;
}

// A new value that is a twin of the canonical value (of the one that takes
// over from it, when it was handed out as it is).
static Tcl_Obj *newTwin(Tcl_Obj *canonical) {
    Tcl_Obj *value = Tcl_NewObj();
    Tcl_InvalidateStringRep(value);
    dupIntRep(canonical, value);
    return value;
}

extern "C" Tcl_Obj *KelTclObject_New(id object, ZNDStr *err) {
    ZNDStrHolder local;
    Tcl_Obj *canonical = KelTclObject_Canonical(object, err ? err : local.get());
    if (!canonical) {
        if (!err)
            ZNWarning("Error in KelTclObject_New(): %s", local.c_str());
        return nullptr;
    }
    return newTwin(canonical);
}

@protocol KelTclWrappedValue
- (Tcl_Obj *)tclObjectValue;
@end

extern "C" Tcl_Obj *KelTcl_NewObjFromId(id object, ZNDStr *err) {
    if (object == ZNID_FAILED) {
        ZNDStr_Append(err, "invalid object", -1);
        return nullptr;
    }
    if (object && !KelTclObject_MarkerText(object) && isWrapper(object_getClass(object))) {
        Tcl_Obj *held = [(id<KelTclWrappedValue>)object tclObjectValue];
        if (held)
            return held;
    }
    return KelTclObject_New(object, err);
}

// Whether the object's words always read as its plain word (below).
static bool hasPlainWord(id object);
// Whether the text is the object's plain word (below).
static bool isPlainWordText(const char *text, int length, id object);

// Whether an instance's values may be its canonical value: not classes or
// wrappers (which hold a value of their own), nor while tracing (the words
// then carry descriptions).
// Its class and the class's flags into *known.
static bool mayLend(KelTclThread *thread, id object, KnownFlags *known) {
    if (!object || KelTclObject_MarkerText(object) || ZN_TRACING)
        return false;
    Class cls = object_getClass(object);
    if (class_isMetaClass(cls))
        return false;
    *known = KnownFlags{cls, classFlags(thread, cls)};
    return !(known->flags & kWrapper);
}

// A twin of the canonical value for a lend: the twin lent last for it when
// nothing else holds that one now, else a new one, kept for the next lend.
// Held by the lending scope, as a lent canonical value is: a safe point
// inside the scope (a script that converting a later value runs) must not
// free it while its taker has not counted it yet.
static Tcl_Obj *lendTwin(KelTclThread *thread, Tcl_Obj *canonical) {
    Tcl_Obj *twin = KelTclRelease_ReuseTwin(thread, canonical);
    if (!twin) {
        twin = newTwin(canonical);
        KelTclRelease_KeepTwin(thread, twin);
    }
    Tcl_IncrRefCount(twin);
    thread->lent.push_back(twin);
    return twin;
}

// The calling thread's state while it has a lending scope open, else null:
// a lend (two an incoming call, one for each object argument) finds it in
// one thread-local read.  The scopes of a thread are its own, and its
// state outlives them.
static thread_local KelTclThread *lendingThread;

extern "C" Tcl_Obj *KelTcl_LendObjFromId(id object, ZNDStr *err) {
    KelTclThread *thread = lendingThread;
    KnownFlags known;
    if (!thread || !thread->lending || !mayLend(thread, object, &known))
        return KelTcl_NewObjFromId(object, err);
    Class cls = known.cls;
    KelTclObject_InitTables();
    Tcl_Obj *canonical = canonicalIn(thread, object, err, &known);
    if (!canonical)
        return nullptr;
    // One that twins refer to stays theirs alone (whatever its text).
    bool fresh = canonical->refCount == 0;
    if (!fresh && !isHandedOut(canonical))
        return lendTwin(thread, canonical);
    // A text already made stays with the values that have it when the
    // object may read otherwise now (a description, a class renamed since):
    // a new value gets its text anew.  What mayLend found holds while the
    // class and the tracing stay.
    if (canonical->bytes) {
        bool plain = object_getClass(object) == cls && !ZN_TRACING
                         ? !class_respondsToSelector(cls, @selector(tclDescription))
                         : hasPlainWord(object);
        if (!plain || !isPlainWordText(canonical->bytes, canonical->length, object))
            return lendTwin(thread, canonical);
    }
    // A new one (nothing holds it yet) is handed out from now on, and kept
    // for a while.
    if (fresh)
        canonical->internalRep.twoPtrValue.ptr2 = canonical;
    // (The thread's state is the same after any script the canonical value's making ran.)
    Tcl_IncrRefCount(canonical);
    thread->lent.push_back(canonical);
    if (fresh)
        KelTclRelease_Keep(thread, canonical);
    else
        KelTclRelease_Touch(thread, canonical);
    return canonical;
}

extern "C" size_t KelTclLend_Begin(KelTclThread *thread, bool *previous) {
    *previous = thread->lending;
    thread->lending = true;
    lendingThread = thread;
    return thread->lent.size();
}

extern "C" void KelTclLend_End(KelTclThread *thread, size_t mark, bool previous) {
    thread->lending = previous;
    if (!previous && lendingThread == thread)
        lendingThread = nullptr;
    // Freeing a value runs no script, but each is taken off before it goes.
    while (thread->lent.size() > mark) {
        Tcl_Obj *value = thread->lent.back();
        thread->lent.pop_back();
        Tcl_DecrRefCount(value);
    }
}

extern "C" Tcl_Obj *KelTcl_NewObjOrError(Tcl_Interp *interp, id object) {
    ZNDStrHolder err;
    Tcl_Obj *value = KelTcl_NewObjFromId(object, err.get());
    if (!value && interp)
        Tcl_SetObjResult(interp, Tcl_NewStringObj(err.c_str(), err.length()));
    return value;
}

extern "C" int KelTcl_NewObjResult(Tcl_Interp *interp, id object) {
    Tcl_Obj *value = KelTcl_NewObjOrError(interp, object);
    if (!value)
        return TCL_ERROR;
    Tcl_SetObjResult(interp, value);
    return TCL_OK;
}

// Gives `value` the type with `canonical` as its twin (the caller's
// reference moves into the value).
static void adoptTwin(Tcl_Obj *value, Tcl_Obj *canonical) {
    if (value->typePtr && value->typePtr->freeIntRepProc)
        value->typePtr->freeIntRepProc(value);
    value->typePtr = &KelTclObjectType;
    value->internalRep.twoPtrValue.ptr1 = nullptr;
    value->internalRep.twoPtrValue.ptr2 = canonical;
}

extern "C" void KelTcl_AttachTwin(Tcl_Obj *value, id object) {
    ZNAssert(object != ZNID_FAILED);
    if (!value || object == ZNID_FAILED)
        return;
    Tcl_Obj *old = isObjectValue(value) ? (Tcl_Obj *)value->internalRep.twoPtrValue.ptr2 : nullptr;
    if (old == value)
        return; // a canonical value handed out: it is the object's already
    ZNAssert(!old);
    if (old && KelTclObject_CanonicalId(old) == object)
        return;
    Tcl_Obj *canonical = KelTclObject_Canonical(object, nullptr);
    if (!canonical)
        return;
    canonical = hiddenCanonical(KelTcl_Thread(), canonical);
    // The string form must survive the change of type.
    Tcl_GetString(value);
    Tcl_IncrRefCount(canonical);
    adoptTwin(value, canonical);
}

extern "C" void KelTclObject_SetId(Tcl_Obj *value, id object) {
    ZNAssert(!value->internalRep.twoPtrValue.ptr2 || isHandedOut(value));
    value->internalRep.twoPtrValue.ptr1 = (void *)object;
}

extern "C" Tcl_Obj *KelTcl_Twin(Tcl_Obj *value) {
    if (!value)
        return nullptr;
    takeDeallocated();
    Tcl_Obj *twin;
    if (isObjectValue(value)) {
        twin = (Tcl_Obj *)value->internalRep.twoPtrValue.ptr2;
        if (!twin)
            return value;
    } else {
        twin = KelTclRing_Reattach(value);
    }
    // A word naming a class (a literal of a compiled proc, say) follows the
    // name when the class is renamed or redefined.
    if (twin && KelTcl_TwinIsClass(twin))
        twin = KelTcl_CheckClassTwin(value, twin);
    return twin;
}

/* ---- Type procedures ---- */

static void freeIntRep(Tcl_Obj *value) {
    Tcl_Obj *twin = (Tcl_Obj *)value->internalRep.twoPtrValue.ptr2;
    bool handedOut = twin == value;
    value->typePtr = nullptr;
    if (twin && !handedOut) {
        // Tcl deletes a value with length -1 (its string gone, or its bytes
        // word reused as the chain of deferred deletions); anything else is
        // a change of type, after which the ring keeps the object.
        if (value->length == -1 || !value->bytes)
            Tcl_DecrRefCount(twin);
        else
            KelTclRing_Put(value, twin);
        return;
    }
    KelTclThread *thread = KelTcl_Thread();
    KelTcl_DrainDeallocated(thread);
    KelTclObjCommand_CanonicalGone(thread, value);
    id object = KelTclObject_CanonicalId(value);
    // A canonical value handed out as it is changes type (Tcl deletes a
    // value with its string gone): a new canonical value takes over the
    // object, its retain and its entry, and the ring keeps it with this
    // value's text as it keeps a twin's.
    if (handedOut && value->bytes && value->length != -1 && object &&
        !KelTclObject_MarkerText(object)) {
        KelTclIdTable::Slot *slot = thread->ids.find(object);
        if (slot && slot->value() == value) {
            KelTclRing_Put(value, takeOver(thread, value));
            KelTclRelease_Unkeep(thread, value);
            return;
        }
    }
    // The nil value (each thread's) names nil: nothing to release.
    bool owesRelease = !KelTclRelease_TakeUnowned(thread, value);
    if (!object || KelTclObject_MarkerText(object))
        return;
    // The entry stays, empty, until the object is deallocated: making the
    // next canonical value then needs neither the registry nor an allocation.
    if (KelTclIdTable::Slot *slot = thread->ids.find(object))
        if (slot->value() == value)
            slot->setValue(nullptr);
    ZNId_Forgotten();
    if (owesRelease && isRetainable(thread, object))
        KelTclRelease_Object(thread, object);
}

static void dupIntRep(Tcl_Obj *source, Tcl_Obj *copy) {
    ZNAssert(source->typePtr == &KelTclObjectType);
    Tcl_Obj *twin = (Tcl_Obj *)source->internalRep.twoPtrValue.ptr2;
    if (!twin)
        twin = source;
    else if (twin == source)
        twin = hiddenCanonical(KelTcl_Thread(), source);
    Tcl_IncrRefCount(twin);
    copy->typePtr = &KelTclObjectType;
    copy->internalRep.twoPtrValue.ptr1 = nullptr;
    copy->internalRep.twoPtrValue.ptr2 = twin;
}

// The class an instance's plain word names: its shown name, except that a
// per-object class names the class it was made from even while Expert is
// set, so that an object's word never changes with the option.
static const char *plainWordClassName(Class cls) {
    const char *name = ZNClass_ShownName(cls);
    Class superclass = class_getSuperclass(cls);
    return name[0] == '@' && superclass ? ZNClass_ShownName(superclass) : name;
}

static const char kHexDigits[] = "0123456789abcdef";

// The number of digits "%lx" writes for `n`.
static int hexLength(uintptr_t n) { return n ? (64 - __builtin_clzll(n) + 3) / 4 : 1; }

// The address as "%lx" writes it, into `out` (17 bytes); its length.
static int hexAddress(id object, char *out) {
    uintptr_t n = (uintptr_t)object;
    int length = hexLength(n);
    out[length] = 0;
    for (int k = length; k-- > 0; n >>= 4)
        out[k] = kHexDigits[n & 15];
    return length;
}

// The plain word of an instance: "@<class>@<address in hex>".
static void appendPlainWord(std::string &text, Class cls, id object) {
    char hex[17];
    int length = hexAddress(object, hex);
    text += '@';
    text += plainWordClassName(cls);
    text += '@';
    text.append(hex, (size_t)length);
}

static std::string stringForm(id object) {
    std::string text;
    if (const char *marker = KelTclObject_MarkerText(object))
        return marker;
    if (!object)
        return "nil";
    Class cls = object_getClass(object);
    // The dispatch table answers at once where a method-list search would not.
    if (class_respondsToSelector(cls, @selector(tclDescription))) {
        ZNDStrHolder shown;
        if (KelTcl_TclDescription(object, shown.get()) >= 0)
            return std::string(shown.c_str(), (size_t)shown.length());
    }
    if (class_isMetaClass(cls)) {
        if (class_isMetaClass((Class)object)) {
            text = "#";
            text += ZNClass_ShownName((Class)object);
        } else {
            text = ZNClass_ShownName((Class)object);
        }
    } else {
        appendPlainWord(text, cls, object);
    }
    return text.empty() ? "???" : text;
}

// Whether the object's words always read as its plain word: not classes,
// wrappers (which hold a value of their own) or described objects (which
// may read differently from one time to the next).
static bool hasPlainWord(id object) {
    if (!object || KelTclObject_MarkerText(object) || ZN_TRACING)
        return false;
    Class cls = object_getClass(object);
    // (The dispatch table answers at once where a method-list search would not.)
    return !class_isMetaClass(cls) && !isWrapper(cls) &&
           !class_respondsToSelector(cls, @selector(tclDescription));
}

// Whether the text is the object's plain word.
static bool isPlainWordText(const char *text, int length, id object) {
    const char *name = plainWordClassName(object_getClass(object));
    int n = (int)strlen(name);
    uintptr_t address = (uintptr_t)object;
    int h = hexLength(address);
    if (length != n + 2 + h || text[0] != '@' || text[n + 1] != '@' ||
        memcmp(text + 1, name, (size_t)n) != 0)
        return false;
    // The address's digits, read from the last.
    for (const char *p = text + length; h-- > 0; address >>= 4)
        if (*--p != kHexDigits[address & 15])
            return false;
    return true;
}

extern "C" int KelTclObject_IsCurrentWord(Tcl_Obj *value) {
    if (!value || value->typePtr != &KelTclObjectType)
        return 0;
    takeDeallocated();
    Tcl_Obj *twin = (Tcl_Obj *)value->internalRep.twoPtrValue.ptr2;
    id object = KelTclObject_CanonicalId(twin ? twin : value);
    if (!hasPlainWord(object))
        return 0;
    return !value->bytes || isPlainWordText(value->bytes, value->length, object);
}

extern "C" int KelTclObject_IsWordOf(Tcl_Obj *value, id object) {
    if (!value || !hasPlainWord(object))
        return 0;
    if (value->typePtr == &KelTclObjectType) {
        Tcl_Obj *twin = (Tcl_Obj *)value->internalRep.twoPtrValue.ptr2;
        if (KelTclObject_CanonicalId(twin ? twin : value) != object)
            return 0;
        return !value->bytes || isPlainWordText(value->bytes, value->length, object);
    }
    // Any other value: its text parses to the live object it names.
    return value->bytes && isPlainWordText(value->bytes, value->length, object);
}

// The plain word of an instance written straight into the value's string
// form, as stringForm makes it; false for every other object, and while
// tracing.
static bool setPlainWord(Tcl_Obj *value, id object) {
    if (!object || ZN_TRACING || KelTclObject_MarkerText(object))
        return false;
    Class cls = object_getClass(object);
    if (class_isMetaClass(cls) || class_respondsToSelector(cls, @selector(tclDescription)))
        return false;
    const char *name = plainWordClassName(cls);
    size_t n = strlen(name);
    char hex[17];
    int h = hexAddress(object, hex);
    size_t length = n + 2 + (size_t)h;
    char *bytes = (char *)ckalloc((unsigned)length + 1);
    bytes[0] = '@';
    memcpy(bytes + 1, name, n);
    bytes[n + 1] = '@';
    memcpy(bytes + n + 2, hex, (size_t)h + 1);
    value->bytes = bytes;
    value->length = (int)length;
    return true;
}

static void updateString(Tcl_Obj *value) {
    ZNAssert(!value->bytes);
    takeDeallocated();
    Tcl_Obj *twin = (Tcl_Obj *)value->internalRep.twoPtrValue.ptr2;
    if (!twin)
        twin = value;
    id object = KelTclObject_CanonicalId(twin);
    // The registry forgets an object before its deallocation is told: it
    // reads no object that it does not know.
    if (object && !KelTclObject_MarkerText(object) && !ZNId_Lookup(object))
        object = ZNID_FAILED;
    if (setPlainWord(value, object))
        return;
    std::string text = stringForm(object);
    if (ZN_TRACING) {
        ZNDStrHolder ds;
        ZNDStr_Appendf(ds.get(), "%@: %s", KelTclObject_Description(object), text.c_str());
        text.assign(ds.c_str(), (size_t)ds.length());
    }
    value->bytes = (char *)ckalloc((unsigned)text.size() + 1);
    memcpy(value->bytes, text.data(), text.size());
    value->bytes[text.size()] = 0;
    value->length = (int)text.size();
}

static int setFromAny(Tcl_Interp *interp, Tcl_Obj *value) {
    if (isObjectValue(value))
        return TCL_OK;
    id object = KelTcl_GetObjectFromObj(interp, value);
    if (object == ZNID_FAILED)
        return TCL_ERROR;
    if (!isObjectValue(value))
        KelTcl_AttachTwin(value, object);
    return TCL_OK;
}

/* ---- Deallocation ---- */

extern "C" void KelTclObject_ForgetDeallocated(KelTclThread *thread, id object) {
    KelTclIdTable::Slot *slot = thread->ids.find(object);
    if (!slot)
        return;
    Tcl_Obj *canonical = slot->value();
    thread->ids.erase(slot);
    KelTclObjCommand_ObjectGone(thread, object);
    if (!canonical)
        return;
    ZNId_Forgotten();
    canonical->internalRep.twoPtrValue.ptr1 = (void *)ZNID_FAILED;
}

// Any thread may deallocate: its own table is mended now, other threads'
// before their next use of theirs.
extern "C" void KelTcl_ObjectDeallocated(id object) {
    if (!object)
        return;
    KelTclThread *thread = KelTcl_FindThread();
    if (thread && !thread->closed) {
        KelTcl_DrainDeallocated(thread);
        KelTclObject_ForgetDeallocated(thread, object);
    }
    KelTcl_PostDeallocated(thread, object);
}

/* ---- Descriptions ---- */

extern "C" id KelTclObject_Description(id object) {
    if (!object)
        return @"nil";
    if (const char *marker = KelTclObject_MarkerText(object))
        return [NSString stringWithFormat:@"<Bad KelTcl object: %s>", marker];
    Class cls = object_getClass(object);
    if (class_isMetaClass(cls)) {
        if (class_isMetaClass((Class)object))
            return [NSString stringWithFormat:@"<MetaClass: %s>", ZNClass_ShownName((Class)object)];
        return [NSString stringWithFormat:@"<Class: %s>", ZNClass_ShownName((Class)object)];
    }
    return [NSString
        stringWithFormat:@"<%s:0x%lx>", ZNClass_ShownName(cls), (unsigned long)(uintptr_t)object];
}

extern "C" void KelTcl_SetResultf(Tcl_Interp *interp, const char *format, ...) {
    if (!interp)
        return;
    ZNDStrHolder ds;
    va_list args;
    va_start(args, format);
    ZNDStr_VAppendf(ds.get(), format, args);
    va_end(args);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(ds.c_str(), ds.length()));
}
