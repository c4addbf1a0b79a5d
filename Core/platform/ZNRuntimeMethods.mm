// The runtime layer's method-list and protocol-list operations, and their
// start-up self-test.

#import <Foundation/Foundation.h>

#include "ZNRuntimeMethods.h"
#include "ZNRuntime.h"
#include "ZNRuntimeClasses.h"
#include "ZNRuntimeDispatch.h"
#include "ZNRuntimeMirrors.h"

#include <KelCore/KelCore.h>

#include <objc/thr.h>

#include <atomic>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {
// Exported by libobjc but declared in no installed header.
typedef void (*RegisterSelectorsFn)(ZNRtMethodList *);
typedef SEL (*AnySelectorFn)(const char *);

struct Symbols {
    RegisterSelectorsFn registerSelectors = nullptr;
    AnySelectorFn anySelector = nullptr;
    objc_mutex_t *runtimeMutex = nullptr;
    bool complete() const { return registerSelectors && anySelector && runtimeMutex; }
};

Symbols resolve() {
    Symbols s;
    s.registerSelectors =
        (RegisterSelectorsFn)ZNRt_RuntimeSymbol("__objc_register_selectors_from_list");
    s.anySelector = (AnySelectorFn)ZNRt_RuntimeSymbol("sel_get_any_uid");
    s.runtimeMutex = (objc_mutex_t *)ZNRt_RuntimeSymbol("__objc_runtime_mutex");
    return s;
}

const Symbols &symbols() {
    static const Symbols s = resolve();
    return s;
}

// The runtime's own lock (recursive per thread), held while a class's
// lists change so that no dispatch table is built from a half-changed chain.
class RuntimeLock {
  public:
    RuntimeLock() : mutex_(symbols().runtimeMutex ? *symbols().runtimeMutex : nullptr) {
        if (mutex_)
            objc_mutex_lock(mutex_);
    }
    ~RuntimeLock() {
        if (mutex_)
            objc_mutex_unlock(mutex_);
    }
    RuntimeLock(const RuntimeLock &) = delete;
    RuntimeLock &operator=(const RuntimeLock &) = delete;

  private:
    objc_mutex_t mutex_;
};

ZNRtClass *mirror(Class cls) { return ZNRt_ClassMirror(cls); }
ZNRtProtocol *mirror(id protocol) { return ZNRt_ProtocolMirror(protocol); }

bool sameSelector(SEL a, SEL b) {
    return a && b && (a == b || strcmp(sel_getName(a), sel_getName(b)) == 0);
}

NSZone *runtimeZone() { return ZNZone_Runtime ? (NSZone *)ZNZone_Runtime : NSDefaultMallocZone(); }

size_t methodListBytes(int count) {
    return offsetof(ZNRtMethodList, methods) + (size_t)(count > 0 ? count : 1) * sizeof(ZNRtMethod);
}

ZNRtMethodList **linkTo(Class cls, const ZNRtMethodList *list) {
    for (ZNRtMethodList **link = &mirror(cls)->methods; *link; link = &(*link)->next)
        if (*link == list)
            return link;
    return nullptr;
}

// Counts every change of a class's method lists or of a method's body, so
// that look-ups that keep answers of their own know to ask again.
std::atomic<unsigned long> listsGeneration{0};
void listsChanged() { listsGeneration.fetch_add(1, std::memory_order_acq_rel); }

// The places in dispatch tables of a registered list's selectors.
std::vector<uintptr_t> selectorIndices(const ZNRtMethodList *list) {
    std::vector<uintptr_t> indices;
    for (int i = 0; i < list->count; i++)
        if (list->methods[i].name)
            indices.push_back(ZNRt_SelectorIndex(list->methods[i].name));
    return indices;
}

void refreshList(Class cls, const ZNRtMethodList *list) {
    std::vector<uintptr_t> indices = selectorIndices(list);
    ZNRt_RefreshEntries(cls, indices.data(), indices.size());
}

// Other threads may still be walking a list taken out of a class.
void freeMethodList(void *list) { NSZoneFree(NSZoneFromPointer(list), list); }
size_t methodListSize(const ZNRtMethodList *list) { return methodListBytes(list->count); }
} // namespace

extern "C" ZNRtMethodList *ZNRt_NewMethodList(int count) {
    if (count < 0)
        return nullptr;
    auto *list = (ZNRtMethodList *)NSZoneCalloc(runtimeZone(), 1, methodListBytes(count));
    if (list)
        list->count = count;
    return list;
}

extern "C" int ZNRt_SetMethodListEntry(ZNRtMethodList *list, int index, const char *name,
                                       const char *types, IMP imp) {
    if (!list || list->next || index < 0 || index >= list->count || !name)
        return 1;
    list->methods[index].name = (SEL)name;
    list->methods[index].types = types;
    list->methods[index].imp = imp;
    return 0;
}

extern "C" void ZNRt_FreeMethodList(ZNRtMethodList *list) {
    if (list)
        ZNRt_Retire(list, methodListSize(list), freeMethodList);
}

extern "C" int ZNRt_AddMethodList(Class cls, ZNRtMethodList *list) {
    if (!cls || !list || list->next || !symbols().registerSelectors)
        return 1;
    RuntimeLock lock;
    if (linkTo(cls, list))
        return 1;
    // What class_add_method_list does, but for its rebuild of the dispatch
    // tables, which frees tables other threads may be reading.
    symbols().registerSelectors(list);
    list->next = mirror(cls)->methods;
    __atomic_store_n(&mirror(cls)->methods, list, __ATOMIC_RELEASE);
    listsChanged();
    refreshList(cls, list);
    return 0;
}

extern "C" int ZNRt_AddMethod(Class cls, SEL selector, IMP imp, const char *types) {
    ZNRtMethodList *list = ZNRt_NewMethodList(1);
    if (!list || !selector || ZNRt_SetMethodListEntry(list, 0, sel_getName(selector), types, imp) ||
        ZNRt_AddMethodList(cls, list)) {
        if (list)
            NSZoneFree(NSZoneFromPointer(list), list);
        return 1;
    }
    return 0;
}

extern "C" int ZNRt_RemoveMethodList(Class cls, ZNRtMethodList *list) {
    if (!cls || !list)
        return 1;
    RuntimeLock lock;
    ZNRtMethodList **link = linkTo(cls, list);
    if (!link)
        return 1;
    // The list keeps its link: a walk inside it goes on to the rest.
    __atomic_store_n(link, list->next, __ATOMIC_RELEASE);
    listsChanged();
    refreshList(cls, list);
    return 0;
}

extern "C" int ZNRt_RemoveMethodEntry(Class cls, ZNRtMethodList *list, int index, int owned,
                                      ZNRtMethodList **outList) {
    if (!cls || !list || !outList)
        return 1;
    RuntimeLock lock;
    ZNRtMethodList **link = linkTo(cls, list);
    if (!link || index < 0 || index >= list->count)
        return 1;
    // The entries stay where they are for whoever found one a moment ago:
    // a copy without the removed one takes the list's place in the chain.
    ZNRtMethodList *copy = ZNRt_NewMethodList(list->count - 1);
    if (!copy)
        return 1;
    for (int i = 0, j = 0; i < list->count; i++)
        if (i != index)
            copy->methods[j++] = list->methods[i];
    copy->next = list->next;
    SEL removed = list->methods[index].name;
    __atomic_store_n(link, copy, __ATOMIC_RELEASE);
    listsChanged();
    if (removed) {
        uintptr_t place = ZNRt_SelectorIndex(removed);
        ZNRt_RefreshEntries(cls, &place, 1);
    }
    if (owned)
        ZNRt_FreeMethodList(list);
    *outList = copy;
    return 0;
}

extern "C" void ZNRt_SetMethodImp(Class cls, Method entry, IMP imp) {
    if (!entry)
        return;
    RuntimeLock lock;
    __atomic_store_n(&ZNRt_MethodMirror(entry)->imp, imp, __ATOMIC_RELEASE);
    listsChanged();
    if (SEL name = ZNRt_MethodMirror(entry)->name) {
        uintptr_t place = ZNRt_SelectorIndex(name);
        ZNRt_RefreshEntries(cls, &place, 1);
    }
}

unsigned long ZNRt_MethodListsGeneration(void) {
    return listsGeneration.load(std::memory_order_acquire);
}

extern "C" ZNRtMethodList *ZNRt_MethodLists(Class cls) {
    return cls ? mirror(cls)->methods : nullptr;
}

extern "C" ZNRtMethodList *ZNRt_NextMethodList(const ZNRtMethodList *list) {
    return list ? list->next : nullptr;
}

extern "C" int ZNRt_MethodListCount(Class cls) {
    int count = 0;
    for (const ZNRtMethodList *list = ZNRt_MethodLists(cls); list; list = list->next)
        count++;
    return count;
}

extern "C" int ZNRt_MethodListIndex(Class cls, const ZNRtMethodList *list) {
    int index = 0;
    for (const ZNRtMethodList *l = ZNRt_MethodLists(cls); l; l = l->next, index++)
        if (l == list)
            return index;
    return -1;
}

extern "C" int ZNRt_MethodListLength(const ZNRtMethodList *list) { return list ? list->count : 0; }

extern "C" Method ZNRt_MethodListEntry(ZNRtMethodList *list, int index) {
    return list && index >= 0 && index < list->count ? ZNRt_MethodOf(&list->methods[index])
                                                     : nullptr;
}

extern "C" int ZNRt_MethodListIndexOf(const ZNRtMethodList *list, Method method) {
    if (!list || !method)
        return -1;
    uintptr_t entry = (uintptr_t)method, first = (uintptr_t)list->methods;
    if (entry < first || entry >= first + (uintptr_t)list->count * sizeof(ZNRtMethod))
        return -1;
    return (int)((entry - first) / sizeof(ZNRtMethod));
}

extern "C" Method ZNRt_MethodListFind(ZNRtMethodList *list, SEL selector, int *index) {
    for (int i = 0; list && i < list->count; i++)
        if (sameSelector(list->methods[i].name, selector)) {
            if (index)
                *index = i;
            return ZNRt_MethodOf(&list->methods[i]);
        }
    return nullptr;
}

extern "C" void ZNRt_RefreshDispatch(Class cls) {
    listsChanged();
    ZNRt_RefreshTables(cls);
}

extern "C" void ZNRt_UnlinkFromSuperclass(Class cls) {
    if (!cls)
        return;
    auto unlink = [](ZNRtClass *c) {
        if (!c->superclass)
            return;
        for (ZNRtClass **link = &c->superclass->subclassList; *link; link = &(*link)->siblingClass)
            if (*link == c) {
                *link = c->siblingClass;
                c->siblingClass = nullptr;
                return;
            }
    };
    RuntimeLock lock;
    unlink(mirror(cls));
    unlink(mirror(cls)->isa);
}

extern "C" SEL ZNRt_KnownSelector(const char *name) {
    return name && symbols().anySelector ? symbols().anySelector(name) : nullptr;
}

// ---- Protocol lists ----

extern "C" ZNRtProtocolList *ZNRt_NextProtocolList(const ZNRtProtocolList *list) {
    return list ? list->next : nullptr;
}

extern "C" size_t ZNRt_ProtocolListLength(const ZNRtProtocolList *list) {
    return list ? list->count : 0;
}

extern "C" Protocol *ZNRt_ProtocolListEntry(const ZNRtProtocolList *list, size_t index) {
    return list && index < list->count ? list->list[index] : nil;
}

extern "C" ZNRtProtocolList *ZNRt_ProtocolListAppend(ZNRtProtocolList *list, Protocol *protocol) {
    size_t count = list ? list->count : 0;
    size_t bytes = offsetof(ZNRtProtocolList, list) + (count + 1) * sizeof(Protocol *);
    auto *grown = (ZNRtProtocolList *)realloc(list, bytes);
    if (!grown)
        return nullptr;
    if (!list)
        grown->next = nullptr;
    grown->list[count] = protocol;
    grown->count = count + 1;
    return grown;
}

extern "C" void ZNRt_FreeProtocolList(ZNRtProtocolList *list) {
    if (list)
        ZNRt_Retire(list, offsetof(ZNRtProtocolList, list) + list->count * sizeof(Protocol *),
                    free);
}

extern "C" int ZNRt_AddProtocolList(Class cls, ZNRtProtocolList *list) {
    if (!cls || !list || list->next)
        return 1;
    RuntimeLock lock;
    list->next = mirror(cls)->protocols;
    __atomic_store_n(&mirror(cls)->protocols, list, __ATOMIC_RELEASE);
    return 0;
}

extern "C" int ZNRt_RemoveProtocolList(Class cls, ZNRtProtocolList *list) {
    if (!cls || !list)
        return 1;
    RuntimeLock lock;
    for (ZNRtProtocolList **link = &mirror(cls)->protocols; *link; link = &(*link)->next)
        if (*link == list) {
            __atomic_store_n(link, list->next, __ATOMIC_RELEASE);
            return 0;
        }
    return 1;
}

extern "C" int ZNRt_IsProtocol(id object) {
    static const Class protocolClass = objc_lookUpClass("Protocol");
    return object && protocolClass && object_getClass(object) == protocolClass;
}

extern "C" int ZNRt_SetProtocolMethods(id protocol, int classSide, int count, const SEL *names,
                                       const char *const *types) {
    if (!ZNRt_IsProtocol(protocol) || count < 0 || (count > 0 && (!names || !types)))
        return 1;
    size_t bytes = offsetof(ZNRtMethodDescriptionList, list) +
                   (size_t)(count > 0 ? count : 1) * sizeof(struct objc_method_description);
    auto *list = (ZNRtMethodDescriptionList *)NSZoneCalloc(runtimeZone(), 1, bytes);
    if (!list)
        return 1;
    list->count = count;
    for (int i = 0; i < count; i++) {
        // The runtime compares description names as registered selectors.
        list->list[i].name = sel_registerTypedName(sel_getName(names[i]), types[i]);
        list->list[i].types = const_cast<char *>(types[i]);
    }
    RuntimeLock lock;
    ZNRtMethodDescriptionList **slot =
        classSide ? &mirror(protocol)->classMethods : &mirror(protocol)->instanceMethods;
    int result = *slot ? 2 : 0;
    *slot = list;
    return result;
}

extern "C" int ZNRt_AdoptProtocolList(id protocol, ZNRtProtocolList *list) {
    if (!ZNRt_IsProtocol(protocol) || !list || list->next)
        return 1;
    RuntimeLock lock;
    list->next = mirror(protocol)->adopted;
    __atomic_store_n(&mirror(protocol)->adopted, list, __ATOMIC_RELEASE);
    return 0;
}

// ---- Self-test ----

namespace {
long probeOldFn(id, SEL) { return 1; }
long probeNewFn(id, SEL) { return 2; }
IMP toImp(long (*function)(id, SEL)) { return (IMP)(void (*)(void))function; }

// The scratch classes made so far (words: g++ cannot instantiate containers
// of Class), taken out of the class table when the test ends.
std::vector<void *> *scratchClasses = nullptr;

Class scratchClass(Class superclass, const char *name) {
    Class cls = ZNRt_NewScratchClass(superclass, name);
    if (cls && scratchClasses)
        scratchClasses->push_back((void *)cls);
    return cls;
}

ZNRtMethodList *oneEntryList(const char *name, IMP imp) {
    ZNRtMethodList *list = ZNRt_NewMethodList(1);
    if (list)
        ZNRt_SetMethodListEntry(list, 0, name, "q16@0:8", imp);
    return list;
}

// Stage 2 and 3 on a class and a subclass whose dispatch table is built.
int listStages() {
    Class base = scratchClass(objc_lookUpClass("NSObject"), "__ZNRtMethodListProbe");
    Class sub = base ? scratchClass(base, "__ZNRtMethodListProbeSub") : Nil;
    if (!sub)
        return 2;
    const char *name = "znRtListProbe";
    ZNRtMethodList *older = oneEntryList(name, toImp(probeOldFn));
    ZNRtMethodList *newer = oneEntryList(name, toImp(probeNewFn));
    int lists = ZNRt_MethodListCount(base);
    if (ZNRt_AddMethodList(base, older) || ZNRt_AddMethodList(base, newer))
        return 2;
    SEL sel = sel_registerName(name);
    if (ZNRt_MethodListIndex(base, newer) != 0 || ZNRt_MethodListIndex(base, older) != 1 ||
        ZNRt_MethodListCount(base) != lists + 2 ||
        class_getMethodImplementation(sub, sel) != toImp(probeNewFn))
        return 2;

    if (ZNRt_RemoveMethodList(base, newer) ||
        class_getMethodImplementation(sub, sel) != toImp(probeOldFn))
        return 3;
    ZNRtMethodList *emptied = nullptr;
    if (ZNRt_RemoveMethodEntry(base, older, 0, 1, &emptied) || emptied->count != 0 ||
        ZNRt_MethodListIndex(base, emptied) != 0 || class_respondsToSelector(base, sel) ||
        class_respondsToSelector(sub, sel) || class_getInstanceMethod(sub, sel))
        return 3;
    if (ZNRt_RemoveMethodList(base, emptied) || ZNRt_MethodListCount(base) != lists)
        return 3;
    ZNRt_FreeMethodList(emptied);
    ZNRt_FreeMethodList(newer);
    return 0;
}

// Stage 4: a compiled protocol and a protocol list the runtime built.
bool protocolsReadBack() {
    Protocol *copying = @protocol(NSCopying);
    Class protocolClass = objc_lookUpClass("Protocol");
    if (!copying || !protocolClass || class_getInstanceSize(protocolClass) != sizeof(ZNRtProtocol))
        return false;
    const ZNRtProtocol *p = mirror((id)copying);
    if (p->isa != protocolClass || strcmp(p->name, protocol_getName(copying)) != 0 ||
        !p->instanceMethods || p->instanceMethods->count != 1 ||
        !sel_isEqual(p->instanceMethods->list[0].name, @selector(copyWithZone:)))
        return false;
    Class probe = scratchClass(objc_lookUpClass("NSObject"), "__ZNRtProtocolListProbe");
    if (!probe || (!class_conformsToProtocol(probe, copying) && !class_addProtocol(probe, copying)))
        return false;
    const ZNRtProtocolList *list = mirror(probe)->protocols;
    return list && !list->next && list->count == 1 && list->list[0] == copying;
}

int runMethodSelfTest() {
    if (!symbols().complete())
        return 1;
    std::vector<void *> made;
    scratchClasses = &made;
    int stage = listStages();
    if (!stage && !protocolsReadBack())
        stage = 4;
    scratchClasses = nullptr;
    // Subclasses first: a removed class leaves its superclass's list.
    for (auto at = made.rbegin(); at != made.rend(); ++at)
        ZNRt_ClassTableRemove((Class)*at);
    return stage;
}
} // namespace

extern "C" int ZNRt_MethodSelfTest(void) {
    static const int result = runMethodSelfTest();
    return result;
}
