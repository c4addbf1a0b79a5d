/*
 * The structure mirrors of gcc's Objective-C runtime (module ABI 8), for
 * the sources of the runtime layer only: the rest of the core reaches
 * these structures through the layer's functions.  The casts below are the
 * only ones from a runtime object to its mirror; the layouts are checked
 * here at compile time and by ZNRt_SelfTest against the live runtime.
 */
#ifndef KELCORE_ZNRUNTIMEMIRRORS_H
#define KELCORE_ZNRUNTIMEMIRRORS_H

#include "ZNRuntime.h"

#include <objc/runtime.h>
#include <stddef.h>
#include <stdint.h>

/* libobjc's struct objc_method, one entry of a method list. */
struct ZNRtMethod {
    SEL name;
    const char *types;
    IMP imp;
};

/* libobjc's struct objc_method_list: lists are chained newest first. */
struct ZNRtMethodList {
    struct ZNRtMethodList *next;
    int count;
    struct ZNRtMethod methods[1]; /* `count` entries */
};

/* libobjc's struct objc_protocol_list: chained, newest first. */
struct ZNRtProtocolList {
    struct ZNRtProtocolList *next;
    size_t count;
    Protocol *list[1]; /* `count` entries */
};

/* libobjc's struct objc_method_description_list. */
struct ZNRtMethodDescriptionList {
    int count;
    struct objc_method_description list[1]; /* `count` entries */
};

/* libobjc's struct objc_class. */
struct ZNRtClass {
    struct ZNRtClass *isa; /* the metaclass; for a metaclass the root metaclass */
    struct ZNRtClass *superclass;
    const char *name;
    long version;
    unsigned long info; /* ZNRT_CLS_* flags; the class number in the high half */
    long instanceSize;
    void *ivars;
    struct ZNRtMethodList *methods;
    void *dtable;
    struct ZNRtClass *subclassList;
    struct ZNRtClass *siblingClass;
    struct ZNRtProtocolList *protocols;
    void *gcObjectType;
};

/* libobjc's struct objc_protocol: a 40-byte instance of Protocol. */
struct ZNRtProtocol {
    Class isa;
    const char *name;
    struct ZNRtProtocolList *adopted;
    struct ZNRtMethodDescriptionList *instanceMethods;
    struct ZNRtMethodDescriptionList *classMethods;
};

/* libobjc's struct sbucket: 32 entries of a dispatch table and the version of the table that owns it. */
struct ZNRtBucket {
    void *elems[32];
    union {
        int version;
        void *word;
    } version;
};

/*
 * libobjc's struct sarray, a dispatch table: buckets reached through an
 * index array.  A table made as a lazy copy of another shares its buckets
 * until it writes into one (it then owns a copy, marked with its version)
 * and holds a count on the table it was copied from.
 */
struct ZNRtSparseArray {
    ZNRtBucket **indices; /* capacity / 32 entries */
    ZNRtBucket *emptyBucket;
    union {
        int version;
        void *word;
    } version;
    unsigned short refCount;
    ZNRtSparseArray *isCopyOf;
    size_t capacity; /* entries, a multiple of the bucket size */
};

/*
 * libobjc's struct objc_selector: the first word is the selector's place in
 * every dispatch table, the bucket in its low half and the entry within the
 * bucket in its high half.
 */
struct ZNRtSelector {
    uintptr_t index;
    const char *types;
};

// The mirrors as this LP64 ABI lays them out.
static_assert(sizeof(ZNRtMethod) == 24 && offsetof(ZNRtMethod, imp) == 16, "objc_method");
static_assert(offsetof(ZNRtMethodList, next) == 0, "objc_method_list.method_next");
static_assert(offsetof(ZNRtMethodList, count) == 8, "objc_method_list.method_count");
static_assert(offsetof(ZNRtMethodList, methods) == 16, "objc_method_list.method_list");
static_assert(offsetof(ZNRtClass, isa) == 0, "objc_class.class_pointer");
static_assert(offsetof(ZNRtClass, superclass) == 8, "objc_class.super_class");
static_assert(offsetof(ZNRtClass, name) == 16, "objc_class.name");
static_assert(offsetof(ZNRtClass, version) == 24, "objc_class.version");
static_assert(offsetof(ZNRtClass, info) == 32, "objc_class.info");
static_assert(offsetof(ZNRtClass, instanceSize) == 40, "objc_class.instance_size");
static_assert(offsetof(ZNRtClass, methods) == 56, "objc_class.methods");
static_assert(offsetof(ZNRtClass, dtable) == 64, "objc_class.dtable");
static_assert(offsetof(ZNRtClass, protocols) == 88, "objc_class.protocols");
static_assert(sizeof(ZNRtClass) == 104, "objc_class");
static_assert(offsetof(ZNRtProtocolList, count) == 8 && offsetof(ZNRtProtocolList, list) == 16,
              "objc_protocol_list");
static_assert(sizeof(struct objc_method_description) == 16, "objc_method_description");
static_assert(offsetof(ZNRtMethodDescriptionList, list) == 8, "objc_method_description_list");
static_assert(sizeof(ZNRtProtocol) == 40 && offsetof(ZNRtProtocol, classMethods) == 32,
              "objc_protocol");
static_assert(sizeof(ZNRtBucket) == 264 && offsetof(ZNRtBucket, version) == 256, "sbucket");
static_assert(offsetof(ZNRtSparseArray, emptyBucket) == 8 &&
                  offsetof(ZNRtSparseArray, version) == 16 &&
                  offsetof(ZNRtSparseArray, refCount) == 24 &&
                  offsetof(ZNRtSparseArray, isCopyOf) == 32 &&
                  offsetof(ZNRtSparseArray, capacity) == 40 && sizeof(ZNRtSparseArray) == 48,
              "sarray");
static_assert(sizeof(ZNRtSelector) == 16, "objc_selector");
// A method list's selector field holds the name until the runtime registers it.
static_assert(sizeof(SEL) == sizeof(const char *), "selector word");

/* The mirror of a class or metaclass. */
static inline ZNRtClass *ZNRt_ClassMirror(Class cls) { return reinterpret_cast<ZNRtClass *>(cls); }
/* The mirror of a Protocol instance. */
static inline ZNRtProtocol *ZNRt_ProtocolMirror(id protocol) {
    return reinterpret_cast<ZNRtProtocol *>(protocol);
}
/* The mirror of a method-list entry, and the entry as the runtime's Method. */
static inline ZNRtMethod *ZNRt_MethodMirror(Method method) {
    return reinterpret_cast<ZNRtMethod *>(method);
}
static inline Method ZNRt_MethodOf(ZNRtMethod *entry) { return reinterpret_cast<Method>(entry); }
/* The dispatch table of a class or metaclass (null before it is registered). */
static inline ZNRtSparseArray *ZNRt_TableOf(Class cls) {
    return static_cast<ZNRtSparseArray *>(ZNRt_ClassMirror(cls)->dtable);
}
/* A registered selector's place in dispatch tables. */
static inline uintptr_t ZNRt_SelectorIndex(SEL selector) {
    return reinterpret_cast<const ZNRtSelector *>(selector)->index;
}

#endif
