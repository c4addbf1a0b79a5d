// The protocol registry: protocols by name, collected from the classes on
// a miss, conformance and implementation checks, and name listings.
//
// Any number of threads look protocols up while others define them.  The
// registry's table is read and changed only under its own lock, which is
// held for nothing else.  The protocol lists of classes and protocols are
// walked without it: lists go in with one store and a list taken out is
// freed only once no other thread may be walking it.

#include <KelCore/KelCore.h>

#include "ZNRuntimeProtocols.h"

#include <string.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {
// Under registryLock.
std::mutex registryLock;
ZNHashTable protocolRegistry;
bool registryReady = false;
// A collection is current while no invalidation came after the walk it made.
std::atomic<unsigned long> invalidations{1};
unsigned long collectedAt = 0;

// Protocol lists with this many entries or more are taken as corrupt.
constexpr size_t kMaxListCount = 256;

// Calls `visit` with every protocol of a chain of lists, stopping at a
// corrupt list; the first non-null answer is returned.
template <typename Visit> Protocol *eachIn(ZNRtProtocolList *lists, Visit visit) {
    for (ZNRtProtocolList *list = lists; list; list = ZNRt_NextProtocolList(list)) {
        size_t count = ZNRt_ProtocolListLength(list);
        if (count >= kMaxListCount)
            break;
        for (size_t i = 0; i < count; i++)
            if (Protocol *answer = visit(ZNRt_ProtocolListEntry(list, i)))
                return answer;
    }
    return nil;
}

ZNRtProtocolList *adoptedBy(Protocol *protocol) { return ZNRt_ProtocolAdoptedLists((id)protocol); }
const char *protocolName(Protocol *protocol) { return ZNRt_ProtocolName((id)protocol); }

// Under registryLock.
void initRegistry() {
    if (registryReady)
        return;
    ZNHash_Init(&protocolRegistry, ZNHASH_STRING_KEYS);
    registryReady = true;
}

void enterLocked(Protocol *protocol, const char *name, bool replace) {
    initRegistry();
    int isNew = 0;
    ZNHashEntry *entry = ZNHash_CreateEntry(&protocolRegistry, name, &isNew);
    if (isNew || replace)
        entry->value = protocol;
}

// A protocol and those it adopts, into `found`.
void gatherTree(Protocol *protocol, std::vector<void *> &found) {
    found.push_back((void *)protocol);
    eachIn(adoptedBy(protocol), [&](Protocol *p) -> Protocol * {
        gatherTree(p, found);
        return nil;
    });
}

Protocol *findIn(ZNRtProtocolList *lists, const char *name) {
    return eachIn(lists, [&](Protocol *p) -> Protocol * {
        const char *pName = protocolName(p);
        if (pName && strcmp(pName, name) == 0)
            return p;
        return findIn(adoptedBy(p), name);
    });
}

Protocol *registryEntry(const char *name) {
    std::lock_guard<std::mutex> hold(registryLock);
    initRegistry();
    ZNHashEntry *entry = ZNHash_FindEntry(&protocolRegistry, name);
    return entry ? static_cast<Protocol *>(entry->value) : nil;
}

int descriptionCount(Protocol *protocol, int classSide) {
    return ZNRt_MethodDescriptionCount(ZNRt_ProtocolMethods((id)protocol, classSide));
}

int adoptedCount(const ZNRtProtocolList *list) {
    int count = 0;
    for (; list; list = ZNRt_NextProtocolList(list))
        count += (int)ZNRt_ProtocolListLength(list);
    return count;
}

// Appends the missing methods of one side; `opened` tells whether the group began.
bool checkSide(Class cls, Protocol *protocol, int classSide, ZNDStr *missing, bool *opened) {
    ZNRtMethodDescriptionList *list = ZNRt_ProtocolMethods((id)protocol, classSide);
    bool complete = true;
    for (int i = 0; i < ZNRt_MethodDescriptionCount(list); i++) {
        const struct objc_method_description *description = ZNRt_MethodDescriptionEntry(list, i);
        SEL name = description->name;
        Method method =
            classSide ? class_getClassMethod(cls, name) : class_getInstanceMethod(cls, name);
        if (method && description->types &&
            ZNType_SameTypes(method_getTypeEncoding(method), description->types))
            continue;
        if (method && !description->types)
            continue;
        complete = false;
        if (!missing)
            continue;
        if (!*opened) {
            ZNDStr_Appendf(missing, "{%s", protocolName(protocol));
            *opened = true;
        }
        ZNDStr_Appendf(missing, " %s%s", classSide ? "+" : "-", sel_getName(name));
    }
    return complete;
}

struct Listing {
    ZNDStr *out;
    const char *pattern;
    ZNHashTable seen;
};

void listProtocols(Listing *listing, ZNRtProtocolList *lists, bool recursive) {
    eachIn(lists, [&](Protocol *p) -> Protocol * {
        const char *name = protocolName(p);
        if (!name || (listing->pattern && !ZNString_Match(name, listing->pattern)))
            return nil;
        int isNew = 0;
        ZNHash_CreateEntry(&listing->seen, name, &isNew);
        if (isNew) {
            if (listing->out->length > 0)
                ZNDStr_Append(listing->out, " ", 1);
            ZNDStr_Append(listing->out, name, -1);
        }
        if (recursive)
            listProtocols(listing, adoptedBy(p), true);
        return nil;
    });
}
} // namespace

extern "C" void ZNProtocol_Init(void) {
    std::lock_guard<std::mutex> hold(registryLock);
    initRegistry();
}

extern "C" void ZNProtocol_Register(Protocol *protocol, int replace) {
    const char *name = protocolName(protocol);
    if (!name) {
        ZNAssertFailed(__FILE__, __LINE__);
        return;
    }
    std::lock_guard<std::mutex> hold(registryLock);
    enterLocked(protocol, name, replace != 0);
}

extern "C" void ZNProtocol_Collect(void) {
    unsigned long asked = invalidations.load(std::memory_order_acquire);
    {
        std::lock_guard<std::mutex> hold(registryLock);
        if (collectedAt == asked)
            return;
    }
    if (ZNOpt_Expert == 6)
        ZNTraceLog("collecting protocols...");
    // The walk needs no lock (nor keeps other threads' look-ups waiting);
    // what it found enters the table in one hold.
    std::vector<void *> found;
    int count = objc_getClassList(nullptr, 0);
    if (count > 0) {
        Class *classes = new Class[count];
        count = objc_getClassList(classes, count);
        for (int c = 0; c < count; c++)
            eachIn(ZNRt_ClassProtocolLists(classes[c]), [&](Protocol *p) -> Protocol * {
                gatherTree(p, found);
                return nil;
            });
        delete[] classes;
    }
    {
        std::lock_guard<std::mutex> hold(registryLock);
        for (void *word : found)
            if (const char *name = protocolName((Protocol *)word))
                enterLocked((Protocol *)word, name, false);
        if (collectedAt < asked)
            collectedAt = asked;
    }
    if (ZNOpt_Expert == 6 && ZNOpt_Verbose)
        ZNTraceLog("  ...done.");
}

extern "C" void ZNProtocol_Invalidate(void) {
    invalidations.fetch_add(1, std::memory_order_acq_rel);
}

extern "C" Protocol *ZNProtocol_Lookup(Class cls, const char *name) {
    if (!name)
        return nil;
    if (cls) {
        for (Class c = cls; c; c = class_getSuperclass(c))
            if (Protocol *found = findIn(ZNRt_ClassProtocolLists(c), name))
                return found;
        return nil;
    }
    if (Protocol *found = registryEntry(name))
        return found;
    ZNProtocol_Collect();
    if (Protocol *found = registryEntry(name))
        return found;
    // A compiled protocol that no class adopts is still the runtime's.
    if (Protocol *found = objc_getProtocol(name)) {
        ZNProtocol_Register(found, 0);
        return found;
    }
    return nil;
}

extern "C" Protocol *ZNProtocol_Find(const char *name) {
    if (!name)
        return nil;
    ZNProtocol_Collect();
    return registryEntry(name);
}

extern "C" int ZNProtocol_Enumerate(void *argument, ZNProtocolEnumFunc function, void *userData) {
    if (!function)
        return 0;
    // The function sees the entries as they were, and may define or look up.
    std::vector<void *> entries;
    {
        std::lock_guard<std::mutex> hold(registryLock);
        initRegistry();
        ZNHashSearch search;
        for (ZNHashEntry *entry = ZNHash_FirstEntry(&protocolRegistry, &search); entry;
             entry = ZNHash_NextEntry(&search))
            entries.push_back(entry->value);
    }
    for (void *protocol : entries)
        if (function(argument, static_cast<Protocol *>(protocol), userData) == 1)
            return 1;
    return 0;
}

extern "C" BOOL ZNProtocol_ClassConforms(Class cls, Protocol *protocol) {
    if (!protocol)
        return NO;
    for (Class c = cls; c; c = class_getSuperclass(c))
        if (eachIn(ZNRt_ClassProtocolLists(c), [&](Protocol *p) -> Protocol * {
                return protocol_conformsToProtocol(p, protocol) ? p : nil;
            }))
            return YES;
    return NO;
}

extern "C" BOOL ZNProtocol_CheckImplementation(Class cls, Protocol *protocol, ZNDStr *missing) {
    if (!cls || !ZNRt_IsProtocol((id)protocol))
        return NO;
    bool opened = false;
    bool complete = checkSide(cls, protocol, 1, missing, &opened);
    complete = checkSide(cls, protocol, 0, missing, &opened) && complete;
    if (opened)
        ZNDStr_Append(missing, "}", 1);
    eachIn(adoptedBy(protocol), [&](Protocol *p) -> Protocol * {
        complete = ZNProtocol_CheckImplementation(cls, p, missing) && complete;
        return nil;
    });
    return complete ? YES : NO;
}

extern "C" BOOL ZNProtocol_SameShape(Protocol *p1, Protocol *p2) {
    if (p1 == p2)
        return YES;
    if (!ZNRt_IsProtocol((id)p1) || !ZNRt_IsProtocol((id)p2))
        return NO;
    return adoptedCount(adoptedBy(p1)) == adoptedCount(adoptedBy(p2)) &&
                   descriptionCount(p1, 0) == descriptionCount(p2, 0) &&
                   descriptionCount(p1, 1) == descriptionCount(p2, 1)
               ? YES
               : NO;
}

extern "C" void ZNList_ClassProtocols(Class cls, int recursive, ZNDStr *out, const char *pattern) {
    if (!out || !cls)
        return;
    Listing listing{out, pattern, {}};
    ZNHash_Init(&listing.seen, ZNHASH_STRING_KEYS);
    listProtocols(&listing, ZNRt_ClassProtocolLists(cls), recursive != 0);
    ZNHash_Delete(&listing.seen);
}

extern "C" void ZNList_Protocols(ZNDStr *out, const char *pattern) {
    if (!out)
        return;
    Listing listing{out, pattern, {}};
    ZNHash_Init(&listing.seen, ZNHASH_STRING_KEYS);
    int count = objc_getClassList(nullptr, 0);
    if (count > 0) {
        Class *classes = new Class[count];
        count = objc_getClassList(classes, count);
        for (int c = 0; c < count; c++)
            listProtocols(&listing, ZNRt_ClassProtocolLists(classes[c]), true);
        delete[] classes;
    }
    ZNHash_Delete(&listing.seen);
}
