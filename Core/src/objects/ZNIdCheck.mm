// Validity checks of object pointers, typed objects and C addresses.

#import <Foundation/Foundation.h>

#include <KelCore/ZNId.h>
#include <KelCore/ZNType.h>

#include "ZNPlatform.h"
#include "ZNRuntime.h"
#include "ZNRuntimeClasses.h"

#include "objects/ZNIdPrivate.h"

#include <atomic>
#include <objc/runtime.h>
#include <stdlib.h>
#include <string.h>
#include <string>

namespace {
const char *const illegalPointer = "illegal id pointer";
const char *const illegalClass = "illegal class";
const char *const freedObject = "freed object";
const char *const notAnObject = "not an object nor a class";

// object -> class -> metaclass -> root metaclass, which points to itself.
const int maxClassDepth = 3;

bool misaligned(const void *p) { return ((uintptr_t)p % alignof(void *)) != 0; }

// Objects the probe found sound that the registry does not hold (made
// before the core started, such as cached small numbers, or allocated
// while objects were not registered), so that the probe, a system call,
// reads each once rather than at every check.  Only instances of classes
// rooted in NSObject are vouched for: their deallocation passes the
// registry's hook, which takes them out (znid::forgetVouched) before their
// memory goes back.  A slot holds an object, the object with the low bit
// set while a check of it is reading it, or 0.
constexpr unsigned kVouchedBits = 8;
std::atomic<uintptr_t> vouched[1u << kVouchedBits];

std::atomic<uintptr_t> &vouchedSlot(const void *p) {
    uint64_t key = (uint64_t)(uintptr_t)p >> 4;
    return vouched[(key * 0x9E3779B97F4A7C15ull) >> (64 - kVouchedBits)];
}

bool rootedInNSObject(Class cls) {
    static Class root = objc_getClass("NSObject");
    Class last = cls;
    for (Class c = cls; c; c = class_getSuperclass(c))
        last = c;
    return root && last == root;
}

// `p` is aligned and neither registered nor a known class: read it only
// through the probe.  *outIsa: its class once that is a known class.
const char *checkUnknown(const void *p, int depth, const void **outIsa = nullptr) {
    const void *isa = nullptr;
    if (ZNPlat_ReadMemory(p, &isa, sizeof isa) != 0)
        return illegalPointer;
    if (ZNRt_IsFreedMarker(isa))
        return freedObject;
    if (!isa || misaligned(isa))
        return illegalPointer;
    if (ZNRt_IsKnownClass(isa)) {
        if (outIsa)
            *outIsa = isa;
        return nullptr;
    }
    if (isa != p && (depth >= maxClassDepth || checkUnknown(isa, depth + 1)))
        return illegalClass;
    switch (ZNRt_ProbeClassFlags(isa)) {
    case -1: return illegalClass;
    case 0: return notAnObject;
    default: return nullptr;
    }
}

bool isClass(id object) { return class_isMetaClass(object_getClass(object)); }

bool protocolNamed(Protocol *protocol, const char *name) {
    if (strcmp(protocol_getName(protocol), name) == 0)
        return true;
    unsigned int count = 0;
    Protocol **adopted = protocol_copyProtocolList(protocol, &count);
    bool found = false;
    for (unsigned int i = 0; i < count && !found; i++)
        found = protocolNamed(adopted[i], name);
    free(adopted);
    return found;
}

// By name: the runtime may hold several protocol objects of one name.
bool conformsTo(Class cls, const char *name) {
    for (; cls; cls = class_getSuperclass(cls)) {
        unsigned int count = 0;
        Protocol **protocols = class_copyProtocolList(cls, &count);
        bool found = false;
        for (unsigned int i = 0; i < count && !found; i++)
            found = protocolNamed(protocols[i], name);
        free(protocols);
        if (found)
            return true;
    }
    return false;
}

bool kindOfNamed(Class cls, const char *name) {
    for (; cls; cls = class_getSuperclass(cls))
        if (strcmp(class_getName(cls), name) == 0)
            return true;
    return false;
}

void failCheck(ZNDStr *err, const char *prefix, id object, const char *what, const char *name) {
    if (!err)
        return;
    ZNDStr_Append(err, prefix ? prefix : "", -1);
    ZNId_AppendName(object, err);
    ZNDStr_VAppend(err, what, name, (char *)nullptr);
}
} // namespace

void znid::forgetVouched(id object) {
    std::atomic<uintptr_t> &slot = vouchedSlot(object);
    uintptr_t held = slot.load(std::memory_order_acquire);
    if ((held & ~(uintptr_t)1) == (uintptr_t)object)
        slot.compare_exchange_strong(held, 0, std::memory_order_acq_rel);
}

extern "C" const char *ZNId_Check(id object) {
    if (!object)
        return nullptr;
    if (misaligned(object))
        return illegalPointer;
    // An object vouched for is found first (one load), then the registry's;
    // most unregistered pointers are instances: their class is looked for
    // in the runtime's table only once the probe has read it.
    std::atomic<uintptr_t> &slot = vouchedSlot(object);
    if (slot.load(std::memory_order_acquire) == (uintptr_t)object)
        return nullptr;
    // Marked while read: a deallocation meanwhile clears the mark, and the
    // object is not vouched for.  A registered object is vouched for from
    // the registry's answer read after the mark.
    uintptr_t reading = (uintptr_t)object | 1;
    slot.store(reading, std::memory_order_release);
    if (ZNId_Lookup(object)) {
        slot.compare_exchange_strong(reading, (uintptr_t)object, std::memory_order_acq_rel);
        return nullptr;
    }
    if (ZNRt_IsListedClass(object)) {
        slot.compare_exchange_strong(reading, 0, std::memory_order_acq_rel);
        return nullptr;
    }
    const void *isa = nullptr;
    const char *reason = checkUnknown(object, 0, &isa);
    uintptr_t outcome = !reason && isa && rootedInNSObject((Class)isa) ? (uintptr_t)object : 0;
    slot.compare_exchange_strong(reading, outcome, std::memory_order_acq_rel);
    return reason;
}

extern "C" int ZNId_IsKindOf(id object, Class cls) {
    return object && ZNRt_ClassInherits(object_getClass(object), cls);
}

extern "C" int ZNId_CheckType(id object, const char *type, const char *prefix, ZNDStr *err) {
    if (!object || !type)
        return 0;
    type += strspn(type, "rnNoORV"); // method qualifiers
    bool valid = ZNId_Check(object) == nullptr;
    if (type[0] == '#') {
        if (valid && isClass(object))
            return 0;
        failCheck(err, prefix, object, " is not a class", "");
        return 1;
    }
    // The runtime quotes class names with double quotes, the core's own
    // encodings with single quotes.
    if (type[0] != '@' || (type[1] != '"' && type[1] != '\''))
        return 0;
    const char quote = type[1];
    const char *begin = type + 2;
    const char *close = strchr(begin, quote);
    std::string name(begin, close ? (size_t)(close - begin) : strlen(begin));
    if (name.empty())
        return 0;
    if (name.size() >= 2 && name.front() == '<' && name.back() == '>') {
        std::string protocol = name.substr(1, name.size() - 2);
        Class cls = valid ? (isClass(object) ? (Class)object : object_getClass(object)) : Nil;
        if (cls && conformsTo(cls, protocol.c_str()))
            return 0;
        failCheck(err, prefix, object, " does not conform to protocol ", protocol.c_str());
        return 1;
    }
    if (valid && kindOfNamed(object_getClass(object), name.c_str()))
        return 0;
    failCheck(err, prefix, object, " is not a kind of ", name.c_str());
    return 1;
}

extern "C" const char *ZNAddr_Check(const char *type, const void *address) {
    if (!address)
        return "NULL pointer";
    if (type && type[0] && type[0] != 'b') {
        int alignment = ZNType_Alignment(type);
        if (alignment > 1 && (uintptr_t)address % (uintptr_t)alignment)
            return "illegal address";
    }
    return nullptr;
}

extern "C" const char *ZNAddr_CheckNull(const char *, const void *address) {
    return address ? nullptr : "NULL address";
}

extern "C" const char *ZNAddr_CheckReadable(const void *address, size_t size) {
    if (!address)
        return "NULL pointer";
    uintptr_t start = (uintptr_t)address;
    if (size == 0)
        size = 1;
    if (start + (size - 1) < start)
        return "illegal address";
    uintptr_t last = start + (size - 1);
    const uintptr_t page = ZNPlat_PageSize();
    char byte;
    // One byte of each page the range touches, and the last one.
    for (uintptr_t at = start; at <= last; at = (at / page + 1) * page) {
        if (ZNPlat_ReadMemory((const void *)at, &byte, 1) != 0)
            return "illegal address";
        if ((at / page + 1) * page <= at)
            break; // the top page
    }
    if (ZNPlat_ReadMemory((const void *)last, &byte, 1) != 0)
        return "illegal address";
    return nullptr;
}
