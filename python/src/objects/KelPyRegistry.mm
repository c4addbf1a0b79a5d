// The identity registry: one Python object per id (the id table) and one
// id per Python object that Objective-C has seen (the Python table).
//
// Both tables change under the GIL and under the registry's own lock; the
// deallocation observer, which runs on whatever thread frees an object,
// takes only the lock, never the GIL.  Nothing that may call back into
// Python or Objective-C runs while the lock is held.
#include "objects/KelPyIdMap.h"
#include "interp/KelPyPrivate.h"
#include "objects/KelPyObjects.h"

#include <KelCore/Bridge/ZNWordLock.h>

#import <Foundation/Foundation.h>

#include <atomic>
#include <mutex>

#include <KelCore/ZNLog.h>

namespace {

// Never destroyed: objects may still be freed while the process exits.
ZNWordLock &sLock = *new ZNWordLock;
KelPyWrapperTable &sWrappers = *new KelPyWrapperTable; // id -> its wrapper (no reference)
KelPyIdMap &sBound = *new KelPyIdMap; // id -> Python object bound to it (no reference)
ZNHashTable sPython;                  // Python object -> id (bound id or proxy; no reference)
bool sStarted;

// An id has at most one entry, in one of the two maps.
// How many ids of the table fall on each counter: a look-up of an id whose
// counter is 0 needs neither the lock nor the table, which spares the
// deallocation observer and the conversion of results that have no Python
// object (most of them) both.  Counted under the lock; an id's count is
// raised before its entry can be seen and lowered after it is gone.
constexpr unsigned kCounterBits = 16;
std::atomic<uint32_t> sCounts[size_t{1} << kCounterBits];

std::atomic<uint32_t> &counterOf(const void *object) {
    uint64_t a = reinterpret_cast<uintptr_t>(object) >> 4;
    return sCounts[(a * 0x9E3779B97F4A7C15ull) >> (64 - kCounterBits)];
}

bool mayBeInTable(id object) { return counterOf(object).load(std::memory_order_seq_cst) != 0; }

// The id's wrapper or bound Python object, parked or not; null when none.
PyObject *findEntry(id object) {
    PyObject *value = sWrappers.find(object);
    return value ? value : sBound.find(object);
}

// Enters the wrapper of `object` (its idWord), which has no entry; false
// when memory cannot be had.
bool enterWrapper(id object, PyObject *wrapper) {
    if (!sWrappers.insert(wrapper))
        return false;
    counterOf(object).fetch_add(1, std::memory_order_seq_cst);
    return true;
}

// Enters `value` bound to `object`, which has no entry; false when memory
// cannot be had.
bool enterBound(id object, PyObject *value) {
    bool isNew = false;
    PyObject **place = sBound.insert(object, &isNew);
    if (!place)
        return false;
    *place = value;
    if (isNew)
        counterOf(object).fetch_add(1, std::memory_order_seq_cst);
    return true;
}

bool deleteIdEntry(id object) {
    if (!sWrappers.erase(object) && !sBound.erase(object))
        return false;
    counterOf(object).fetch_sub(1, std::memory_order_seq_cst);
    return true;
}

// The table's Python object of the id; a parked wrapper only with `parked`.
PyObject *lookupLocked(id object, bool parked = false) {
    PyObject *value = findEntry(object);
    return value && (parked || Py_REFCNT(value) > 0) ? value : nullptr;
}

id pythonEntry(PyObject *value) {
    std::lock_guard<ZNWordLock> guard(sLock);
    ZNHashEntry *entry = ZNHash_FindEntry(&sPython, value);
    return entry ? static_cast<id>(ZNHash_GetValue(entry)) : ZNID_FAILED;
}

void appendReason(ZNDStr *err, const char *reason) {
    if (err)
        ZNDStr_Append(err, reason, -1);
}

} // namespace

extern "C" void KelPy_InitRegistry(void) {
    if (sStarted)
        return;
    sStarted = true;
    ZNHash_Init(&sPython, ZNHASH_ONE_WORD_KEYS);
    ZNId_AddDeallocObserver(KelPy_ObjectFreed);
}

extern "C" int KelPy_HasObjectValue(id object) {
    if (!sStarted || !mayBeInTable(object))
        return 0;
    std::lock_guard<ZNWordLock> guard(sLock);
    return lookupLocked(object) != nullptr;
}

extern "C" PyObject *KelPy_LookupId(id object) {
    if (!sStarted || !mayBeInTable(object))
        return nullptr;
    std::lock_guard<ZNWordLock> guard(sLock);
    return lookupLocked(object);
}

extern "C" PyObject *KelPy_WrapperForId(id object, ZNDStr *err) {
    KelPy_InitRegistry();
    if (mayBeInTable(object)) {
        std::lock_guard<ZNWordLock> guard(sLock);
        if (PyObject *known = lookupLocked(object, true)) {
            // A wrapper found holds its id (a bound object is checked by its binding).
            ZNAssert(!KelPyObject_Check(known) ||
                     __atomic_load_n(&reinterpret_cast<KelPyObjectRecord *>(known)->idWord,
                                     __ATOMIC_RELAXED) == reinterpret_cast<intptr_t>(object));
            if (Py_REFCNT(known) > 0) {
                Py_INCREF(known);
                return known;
            }
            // Parked, or on its way out (its deallocation converts its object).
            if (KelPyObject_Unpark(known))
                return KelPyObject_Revive(known, object, err) ? known : nullptr;
        }
    }
    {
        ZNDStrHolder reason;
        if (ZNId_RegisterRaw(object, &reason) == ZNID_FAILED) {
            appendReason(err, reason.length() ? reason.c_str() : "object refused by the registry");
            return nullptr;
        }
    }
    // Made outside the lock: the allocation may collect garbage, whose
    // deallocations come back here.
    PyObject *wrapper = KelPyObject_New(object, err);
    if (!wrapper)
        return nullptr;
    PyObject *other = nullptr;
    bool entered = true, revived = true;
    {
        std::lock_guard<ZNWordLock> guard(sLock);
        other = findEntry(object);
        if (!other)
            entered = enterWrapper(object, wrapper);
        if (other && Py_REFCNT(other) == 0 && KelPyObject_Unpark(other))
            revived = KelPyObject_Revive(other, object, err);
        else if (other)
            Py_INCREF(other);
    }
    if (other || !entered) {
        // Python code run by that collection wrapped the id meanwhile.
        if (KelPy_IsRetainedInstance(object))
            [object release];
        KelPyObject_SetId(wrapper, KELPY_ILLEGAL_OBJECT);
        Py_DECREF(wrapper);
        if (!entered)
            appendReason(err, "out of memory");
        return revived ? other : nullptr;
    }
    return wrapper;
}

extern "C" PyObject *KelPy_WrapperForIdOrError(id object) {
    ZNDStrHolder err;
    PyObject *value = KelPy_WrapperForId(object, &err);
    if (!value && !PyErr_Occurred())
        KelPy_RaiseErrorStr(&err);
    return value;
}

extern "C" int KelPy_Bind(id object, PyObject *value) {
    KelPy_InitRegistry();
    // Registering may free objects, whose observer takes the lock.
    ZNId_RegisterRaw(object, nullptr);
    bool forgotten = false;
    {
        std::lock_guard<ZNWordLock> guard(sLock);
        forgotten = deleteIdEntry(object);
        if (ZNHashEntry *entry = ZNHash_FindEntry(&sPython, value))
            ZNHash_DeleteEntry(entry);
        if (!enterBound(object, value))
            return 0;
        ZNHash_SetValue(ZNHash_CreateEntry(&sPython, value, nullptr), object);
    }
    if (forgotten)
        ZNId_Forgotten();
    return 1;
}

extern "C" id KelPy_Unbind(PyObject *instance) {
    if (!sStarted)
        return ZNID_FAILED;
    std::lock_guard<ZNWordLock> guard(sLock);
    ZNHashEntry *entry = ZNHash_FindEntry(&sPython, instance);
    if (!entry)
        return ZNID_FAILED;
    id object = static_cast<id>(ZNHash_GetValue(entry));
    ZNHash_DeleteEntry(entry);
    if (deleteIdEntry(object))
        ZNId_Forgotten();
    return object;
}

extern "C" id KelPy_IdForObject(PyObject *value, ZNDStr *err) {
    if (!value || value == Py_None)
        return nil;
    if (KelPyObject_Check(value)) {
        intptr_t word = __atomic_load_n(&reinterpret_cast<KelPyObjectRecord *>(value)->idWord,
                                        __ATOMIC_RELAXED);
        if (!(word & 3)) // every bad word has a low bit set
            return reinterpret_cast<id>(word);
        if (const char *reason = KelPyObject_BadReason(word)) {
            appendReason(err, reason);
            return ZNID_FAILED;
        }
        return reinterpret_cast<id>(word);
    }
    if (sStarted) {
        id known = pythonEntry(value);
        if (known != ZNID_FAILED)
            return known;
    }
    appendReason(err, "not an KelPy object");
    return ZNID_FAILED;
}

extern "C" id KelPy_IdForObjectOrError(PyObject *value) {
    ZNDStrHolder err;
    id object = KelPy_IdForObject(value, &err);
    if (object == ZNID_FAILED)
        KelPy_RaiseErrorStr(&err);
    return object;
}

extern "C" id KelPy_IdOrProxyForObject(PyObject *value, ZNDStr *err) {
    if (!value || value == Py_None)
        return nil;
    if (KelPyObject_Check(value))
        return KelPy_IdForObject(value, err);
    KelPy_InitRegistry();
    id known = pythonEntry(value);
    if (known != ZNID_FAILED)
        return known;
    id proxy = KelPy_NewProxy(value);
    if (!proxy) {
        appendReason(err, "cannot make a proxy for the Python object");
        return ZNID_FAILED;
    }
    return proxy;
}

extern "C" void KelPy_RegisterProxy(PyObject *value, id proxy) {
    KelPy_InitRegistry();
    std::lock_guard<ZNWordLock> guard(sLock);
    ZNHash_SetValue(ZNHash_CreateEntry(&sPython, value, nullptr), proxy);
}

extern "C" void KelPy_ForgetProxy(id proxy) {
    if (!sStarted)
        return;
    PyObject *value = KelPy_ProxyValue(proxy);
    if (!value)
        return;
    std::lock_guard<ZNWordLock> guard(sLock);
    ZNHashEntry *entry = ZNHash_FindEntry(&sPython, value);
    if (entry && ZNHash_GetValue(entry) == proxy)
        ZNHash_DeleteEntry(entry);
}

extern "C" void KelPy_ForgetWrapper(PyObject *wrapper) {
    if (!sStarted)
        return;
    std::lock_guard<ZNWordLock> guard(sLock);
    intptr_t word =
        __atomic_load_n(&reinterpret_cast<KelPyObjectRecord *>(wrapper)->idWord, __ATOMIC_RELAXED);
    if (KelPyObject_BadReason(word))
        return;
    id object = reinterpret_cast<id>(word);
    if (findEntry(object) == wrapper && deleteIdEntry(object))
        ZNId_Forgotten();
}

extern "C" void KelPy_ObjectFreed(id object) {
    if (!sStarted || !mayBeInTable(object))
        return;
    std::lock_guard<ZNWordLock> guard(sLock);
    PyObject *value = findEntry(object);
    if (!deleteIdEntry(object))
        return;
    ZNId_Forgotten();
    // The wrapper outlives its entry: a wrapper's deallocation takes the
    // lock before its memory goes, so it is still there.  Marked only when
    // it is this object's (its idWord keys it in the wrapper map, so it is
    // out of the map first); a wrapper of another object bound here keeps
    // its own.
    if (value && KelPyObject_Check(value) &&
        __atomic_load_n(&reinterpret_cast<KelPyObjectRecord *>(value)->idWord, __ATOMIC_RELAXED) ==
            reinterpret_cast<intptr_t>(object))
        KelPyObject_SetId(value, KELPY_DEALLOCED_OBJECT);
}
