// Hashed method look-up: the entries of each class's own method lists by
// selector name, so that finding a method costs a few probes along the
// class chain instead of a walk over every list entry (the runtime's
// class_getInstanceMethod compares each entry in turn).
//
// A class's table is built when a look-up first needs it and built again
// once the class's lists change: the runtime and the core add lists in
// front (the first list differs then), and the core's other changes to the
// lists (removing a list or an entry) advance the runtime layer's
// generation of method lists.  An implementation replaced in an entry is
// read from the entry itself, so it needs no rebuild.

#include "methods/ZNMethodPrivate.h"
#include "ZNRuntimeMethods.h"

#include <mutex>
#include <stdint.h>
#include <unordered_map>

namespace {

// Words, not Class or Method: g++ cannot instantiate containers of the
// runtime's types in Objective-C++.
struct OwnMethods {
    const void *firstList = nullptr; // the list consulted first when built
    unsigned long generation = 0;
    std::unordered_map<const void *, void *> byName; // selector name -> entry
};

std::mutex indexLock;
// Never destroyed: other threads may still send while the process exits.
std::unordered_map<const void *, OwnMethods> &tables =
    *new std::unordered_map<const void *, OwnMethods>;
// Selector -> its name (one text per name, typed or not): the runtime
// takes its lock to answer sel_getName.  Selectors live for the process.
std::unordered_map<const void *, const void *> &names =
    *new std::unordered_map<const void *, const void *>;

// Under the index lock.
const void *nameOf(SEL selector) {
    auto at = names.find((const void *)selector);
    if (at != names.end())
        return at->second;
    const void *name = sel_getName(selector);
    names.emplace((const void *)selector, name);
    return name;
}

// The table of `cls`'s own entries, current; under the index lock.
OwnMethods &ownMethods(Class cls) {
    OwnMethods &own = tables[(const void *)cls];
    ZNRtMethodList *first = ZNRt_MethodLists(cls);
    unsigned long generation = ZNRt_MethodListsGeneration();
    if (own.firstList == first && own.generation == generation)
        return own;
    own.byName.clear();
    own.firstList = first;
    own.generation = generation;
    // The first entry of a name, lists newest first, is the one the
    // runtime answers.
    for (ZNRtMethodList *list = first; list; list = ZNRt_NextMethodList(list)) {
        int count = ZNRt_MethodListLength(list);
        for (int i = 0; i < count; i++) {
            Method entry = ZNRt_MethodListEntry(list, i);
            SEL name = entry ? method_getName(entry) : nullptr;
            if (name)
                own.byName.emplace(nameOf(name), (void *)entry);
        }
    }
    return own;
}

// The thread's last answers, so that a look-up made again (an incoming
// call finds its method at each call) takes no lock: an answer stands
// while the lists' generation and the first lists of the classes from the
// one asked up to the owner stay what they were.
constexpr int kRecentBits = 6;
constexpr int kChain = 4;
struct Recent {
    Class cls;
    SEL selector;
    Method method;
    int depth; // classes from cls to the owner, the owner included
    unsigned long generation;
    const void *firstLists[kChain];
};
thread_local Recent recent[1 << kRecentBits];

Recent &recentSlot(Class cls, SEL selector) {
    uint64_t key = ((uint64_t)(uintptr_t)selector >> 4) + ((uint64_t)(uintptr_t)cls >> 3) * 31;
    return recent[(key * 0x9E3779B97F4A7C15ull) >> (64 - kRecentBits)];
}

// Out of line, with the slot's address: inlined, gcc asks for the
// thread-local table's address again after each call it makes.
__attribute__((noinline)) Method recalled(const Recent &r, Class cls, SEL selector,
                                          unsigned long generation, Class *owner) {
    if (r.cls != cls || r.selector != selector || r.generation != generation)
        return nullptr;
    Class c = cls;
    for (int k = 0; k < r.depth; k++, c = class_getSuperclass(c))
        if (!c || (const void *)ZNRt_MethodLists(c) != r.firstLists[k])
            return nullptr;
    if (owner) {
        c = cls;
        for (int k = 1; k < r.depth; k++)
            c = class_getSuperclass(c);
        *owner = c;
    }
    return r.method;
}

void remember(Class cls, SEL selector, Method method, Class owner, unsigned long generation) {
    Recent r{cls, selector, method, 0, generation, {}};
    for (Class c = cls; c; c = class_getSuperclass(c)) {
        if (r.depth == kChain)
            return;
        r.firstLists[r.depth++] = ZNRt_MethodLists(c);
        if (c == owner) {
            recentSlot(cls, selector) = r;
            return;
        }
    }
}

} // namespace

Method ZNMethodIndex_Find(Class cls, SEL selector, Class *owner) {
    if (owner)
        *owner = Nil;
    if (!cls || !selector)
        return nullptr;
    unsigned long generation = ZNRt_MethodListsGeneration();
    if (Method m = recalled(recentSlot(cls, selector), cls, selector, generation, owner))
        return m;
    {
        std::lock_guard<std::mutex> guard(indexLock);
        const void *name = nameOf(selector);
        for (Class c = cls; c; c = class_getSuperclass(c)) {
            OwnMethods &own = ownMethods(c);
            auto at = own.byName.find(name);
            if (at != own.byName.end()) {
                if (owner)
                    *owner = c;
                // Read before the tables were: a change meanwhile leaves
                // the answer unremembered.
                if (own.generation == generation)
                    remember(cls, selector, (Method)at->second, c, generation);
                return (Method)at->second;
            }
        }
    }
    // Not in any list: the runtime may still resolve it (+resolveInstanceMethod:).
    Method resolved = class_getInstanceMethod(cls, selector);
    if (resolved && owner)
        for (Class c = cls; c && !*owner; c = class_getSuperclass(c))
            if (ZNMethod_Locate(c, resolved, nullptr) >= 0)
                *owner = c;
    return resolved;
}
