// The runtime layer: the start-up self-test of the structure mirrors, the
// runtime's class table, freed objects and GNUstep's allocation callbacks.

#import <Foundation/Foundation.h>
#import <Foundation/NSDebug.h>

#include "ZNRuntime.h"
#include "ZNRuntimeClasses.h"
#include "ZNRuntimeDispatch.h"
#include "ZNRuntimeMethods.h"
#include "ZNRuntimeMirrors.h"
#include "ZNPlatform.h"

#include <dlfcn.h>
#include <mutex>
#include <objc/runtime.h>
#include <objc/thr.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <unordered_set>
#include <vector>

// Declared by NSDebug.h only without NDEBUG, exported by every build of GNUstep Base.
extern "C" void GSSetDebugAllocationFunctions(void (*)(Class, id), void (*)(Class, id));
extern "C" BOOL GSDebugAllocationActive(BOOL);

namespace {
// Exported by libobjc but declared in no installed header.
typedef void (*AddProtocolFn)(const char *, Protocol *);

AddProtocolFn addProtocol = nullptr;

const ZNRtClass *view(Class cls) { return ZNRt_ClassMirror(cls); }

// Whether the lists read through `image` hold `method` with its
// implementation.  A mirror that does not match may lead anywhere, so the
// lists are read through the memory probe and their sizes are bounded.
bool listsHold(const ZNRtClass *image, Method method) {
    const int maxLists = 1 << 16, maxEntries = 1 << 20;
    const uintptr_t wanted = (uintptr_t)method;
    const ZNRtMethodList *list = image->methods;
    for (int lists = 0; list && lists < maxLists; lists++) {
        ZNRtMethodList head;
        if (ZNPlat_ReadMemory(list, &head, offsetof(ZNRtMethodList, methods)) != 0 ||
            head.count < 0 || head.count > maxEntries)
            return false;
        uintptr_t first = (uintptr_t)list + offsetof(ZNRtMethodList, methods);
        uintptr_t end = first + (uintptr_t)head.count * sizeof(ZNRtMethod);
        if (wanted >= first && wanted < end) {
            ZNRtMethod entry;
            return (wanted - first) % sizeof(ZNRtMethod) == 0 &&
                   ZNPlat_ReadMemory(method, &entry, sizeof entry) == 0 &&
                   entry.imp == method_getImplementation(method);
        }
        list = head.next;
    }
    return false;
}

// Stage 1 on one class: `image` read through the mirror against `cls`
// read through the public functions.  The words are compared before any
// pointer of the image is followed, so that a mirror that does not match
// fails instead of reading through a wrong word.
bool classMatches(const ZNRtClass *image, Class cls) {
    Class meta = object_getClass((id)cls);
    if (!meta || (Class)image->isa != meta ||
        (Class)image->superclass != class_getSuperclass(cls) || image->name != class_getName(cls) ||
        image->version != class_getVersion(cls) ||
        (size_t)image->instanceSize != class_getInstanceSize(cls) ||
        (image->info & (ZNRT_CLS_CLASS | ZNRT_CLS_META)) != ZNRT_CLS_CLASS ||
        (view(meta)->info & (ZNRT_CLS_CLASS | ZNRT_CLS_META)) != ZNRT_CLS_META ||
        !class_isMetaClass(meta))
        return false;
    unsigned count = 0;
    Method *methods = class_copyMethodList(cls, &count);
    bool held = methods && count > 0 && listsHold(image, methods[0]);
    free(methods);
    return held;
}

// Stage 1: the mirrors match what the public functions report, and every
// metaclass chain ends in a root metaclass that points to itself.
bool layoutMatches() {
    Class object = objc_lookUpClass("NSObject");
    Class string = objc_lookUpClass("NSString");
    if (!object || !string || !classMatches(view(object), object) ||
        !classMatches(view(string), string))
        return false;
    Class rootMeta = (Class)view(object_getClass((id)object))->isa;
    if (!rootMeta || (Class)view(rootMeta)->isa != rootMeta ||
        (Class)view(object_getClass((id)string))->isa != rootMeta)
        return false;
    Method method = class_getInstanceMethod(object, @selector(description));
    return method && listsHold(view(object), method);
}

// Stage 2: the private functions the core needs (the dispatch tables'
// and the method lists' own are checked by their self-tests).
bool privateFunctionsResolve() {
    addProtocol = (AddProtocolFn)ZNRt_RuntimeSymbol("__objc_protocols_add_protocol");
    return addProtocol != nullptr;
}

long probeFirstFn(id, SEL) { return 1; }
long probeSecondFn(id, SEL) { return 2; }
long probeAddedFn(id, SEL) { return 3; }
template <class F> IMP asImp(F function) { return (IMP)(void (*)(void))function; }
const IMP probeFirst = asImp(probeFirstFn);
const IMP probeSecond = asImp(probeSecondFn);
const IMP probeAdded = asImp(probeAddedFn);

// Stage 3: an implementation changed in place inside a method list is
// seen after the dispatch table is refreshed, and a method list added as a
// whole is dispatched to, both through the table the class had.
bool dispatchRefreshWorks(Class probe) {
    SEL first = sel_registerName("znRtProbe");
    class_addMethod(probe, first, probeFirst, "q@:");
    if (class_getMethodImplementation(probe, first) != probeFirst)
        return false;

    ZNRtMethod *entry = nullptr;
    for (ZNRtMethodList *list = ZNRt_ClassMirror(probe)->methods; list && !entry; list = list->next)
        for (int i = 0; i < list->count; i++)
            if (list->methods[i].imp == probeFirst)
                entry = &list->methods[i];
    if (!entry)
        return false;
    const void *table = ZNRt_ClassDispatchTable(probe);
    entry->imp = probeSecond;
    ZNRt_RefreshDispatch(probe);
    if (class_getMethodImplementation(probe, first) != probeSecond)
        return false;

    // The class keeps the list for the rest of the process.
    static ZNRtMethodList added = {nullptr, 1, {{(SEL) "znRtProbeAdded", "q@:", probeAdded}}};
    return ZNRt_AddMethodList(probe, &added) == 0 &&
           class_getMethodImplementation(probe, sel_registerName("znRtProbeAdded")) == probeAdded &&
           ZNRt_ClassDispatchTable(probe) == table;
}

int runSelfTest() {
    if (!layoutMatches())
        return 1;
    if (!privateFunctionsResolve())
        return 2;
    if (int stage = ZNRt_DispatchSelfTest())
        return stage;
    // The probe leaves the class table again, whatever the outcome.
    Class probe = ZNRt_NewScratchClass(objc_lookUpClass("NSObject"), "__ZNRtDispatchProbe");
    bool refreshed = probe && dispatchRefreshWorks(probe);
    if (probe)
        ZNRt_ClassTableRemove(probe);
    if (!refreshed)
        return 3;
    // The method-list and protocol operations, mapped onto the same stages.
    switch (ZNRt_MethodSelfTest()) {
    case 0: return 0;
    case 1: return 2;
    case 4: return 1;
    default: return 3;
    }
}

// Classes and metaclasses of the runtime's table.  The table only grows
// under normal use, so a changed class count is the signal to rebuild.
// Never destroyed: objects are checked until the very end of the process.
std::mutex knownLock;
std::unordered_set<const void *> &knownClasses = *new std::unordered_set<const void *>;
int knownCount = -1;
} // namespace

extern "C" int ZNRt_SelfTest(void) {
    static int result = runSelfTest();
    return result;
}

extern "C" int ZNRt_SelfTestClassImage(const void *image, Class cls) {
    if (!image || !cls || class_isMetaClass(cls))
        return 1;
    return classMatches(ZNRt_ClassMirror((Class)image), cls) ? 0 : 1;
}

extern "C" void *ZNRt_RuntimeSymbol(const char *name) {
    Dl_info info;
    if (!name || !dladdr((void *)&objc_lookUpClass, &info) || !info.dli_fname)
        return nullptr;
    void *handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    void *symbol = dlsym(handle, name);
    dlclose(handle); // libobjc stays loaded: the core links it
    return symbol;
}

extern "C" Class ZNRt_LookUpClass(const char *name) { return name ? objc_lookUpClass(name) : Nil; }

extern "C" int ZNRt_IsPlatformAddress(const void *address) {
    struct Span {
        uintptr_t low = 0, high = 0;
        explicit Span(const void *inside) {
            if (ZNPlat_ObjectExtentOfAddress(inside, &low, &high) != 0)
                low = high = 0;
        }
        bool holds(uintptr_t a) const { return a >= low && a < high; }
    };
    static const Span runtime((const void *)&objc_lookUpClass);
    static const Span foundation((const void *)[NSObject class]);
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    return runtime.holds(a) || foundation.holds(a);
}

extern "C" int ZNRt_IsListedClass(const void *pointer) {
    if (!pointer)
        return 0;
    std::lock_guard<std::mutex> guard(knownLock);
    return knownClasses.count(pointer) ? 1 : 0;
}

extern "C" int ZNRt_IsKnownClass(const void *pointer) {
    if (!pointer)
        return 0;
    std::lock_guard<std::mutex> guard(knownLock);
    if (knownClasses.count(pointer))
        return 1;
    int count = objc_getClassList(nullptr, 0);
    if (count == knownCount)
        return 0;
    // Words, not Class: g++ cannot instantiate containers of Class in Objective-C++.
    std::vector<void *> classes((size_t)count);
    count = objc_getClassList(reinterpret_cast<Class *>(classes.data()), count);
    knownClasses.clear();
    for (int i = 0; i < count; i++) {
        knownClasses.insert(classes[(size_t)i]);
        knownClasses.insert(object_getClass((id)classes[(size_t)i]));
    }
    knownCount = count;
    return knownClasses.count(pointer) ? 1 : 0;
}

extern "C" int ZNRt_IsFreedMarker(const void *isa) {
    // NSDeallocateObject stores this word; with NSZombieEnabled the object
    // becomes an instance of NSZombie instead.
    static const void *const zombieClass = (const void *)objc_lookUpClass("NSZombie");
    return isa == (const void *)(uintptr_t)0xdeadface || (zombieClass && isa == zombieClass);
}

extern "C" int ZNRt_ProbeClassFlags(const void *pointer) {
    ZNRtClass copy;
    if (ZNPlat_ReadMemory(pointer, &copy, sizeof copy) != 0)
        return -1;
    return (copy.info & (ZNRT_CLS_CLASS | ZNRT_CLS_META)) ? 1 : 0;
}

extern "C" int ZNRt_ClassIsInitialized(Class cls) {
    return cls && (reinterpret_cast<const ZNRtClass *>(cls)->info & ZNRT_CLS_INITIALIZED) ? 1 : 0;
}

// Weak, and not looked up with dlopen: the lock may be wanted while
// another thread holds the loader's lock and waits for this one.
extern "C" objc_mutex_t __objc_runtime_mutex __attribute__((weak));

static objc_mutex_t runtimeMutex() {
    return &__objc_runtime_mutex ? __objc_runtime_mutex : nullptr;
}

extern "C" void ZNRt_LockRuntime(void) {
    if (objc_mutex_t mutex = runtimeMutex())
        objc_mutex_lock(mutex);
}

extern "C" void ZNRt_UnlockRuntime(void) {
    if (objc_mutex_t mutex = runtimeMutex())
        objc_mutex_unlock(mutex);
}

ptrdiff_t ZNRtPoolCountOffset = -2;

// GNUstep counts a pool's objects in an unsigned instance variable.
extern "C" ptrdiff_t ZNRt_FindPoolCountOffset(void) {
    Ivar count = class_getInstanceVariable([NSAutoreleasePool class], "_released_count");
    const char *type = count ? ivar_getTypeEncoding(count) : nullptr;
    ptrdiff_t offset = type && !strcmp(type, @encode(unsigned)) ? ivar_getOffset(count) : -1;
    __atomic_store_n(&ZNRtPoolCountOffset, offset, __ATOMIC_RELAXED);
    return offset;
}

extern "C" void ZNRt_InstallAllocationHooks(ZNRtObjectHook onAllocate,
                                            ZNRtObjectHook onDeallocate) {
    GSSetDebugAllocationFunctions(onAllocate, onDeallocate);
    GSDebugAllocationActive(YES);
}
