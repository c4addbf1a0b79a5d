// The walks of the reference search: what an object holds, and everything
// reachable from it.
#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNType.h>

#include "objects/ZNIdPrivate.h"
#include "refs/ZNRefPrivate.h"

#include <objc/runtime.h>
#include <string.h>

namespace {

enum Kind { Plain, Array, Dictionary, Set };

bool inherits(Class cls, Class ancestor) {
    for (; cls && ancestor; cls = class_getSuperclass(cls))
        if (cls == ancestor)
            return true;
    return false;
}

// Decided by the class chain: a proxy is never asked anything.
Kind kindOfObject(id object) {
    znid::cacheClasses();
    Class cls = object_getClass(object);
    if (class_isMetaClass(cls))
        return Plain;
    if (inherits(cls, ZNNSArrayClass))
        return Array;
    if (inherits(cls, ZNNSDictionaryClass))
        return Dictionary;
    if (inherits(cls, ZNNSSetClass))
        return Set;
    return Plain;
}

// The elements (keys, then values, of a dictionary); none when the
// enumeration raises.
std::vector<id> contents(id collection, Kind kind) {
    std::vector<id> items;
    id raised = ZNGuard([&] {
        NSEnumerator *e = kind == Dictionary ? [(NSDictionary *)collection keyEnumerator]
                                             : [(NSArray *)collection objectEnumerator];
        for (id item; (item = [e nextObject]);)
            items.push_back(item);
        if (kind == Dictionary) {
            e = [(NSDictionary *)collection objectEnumerator];
            for (id item; (item = [e nextObject]);)
                items.push_back(item);
        }
    });
    if (raised)
        items.clear();
    return items;
}

bool isObjectType(const char *type) {
    if (!type)
        return false;
    type = ZNType_SkipQualifiers(type);
    if (*type == '@' || *type == '#')
        return true;
    // The aliases of object types are pointers to structures named without members.
    if (type[0] != '^' || type[1] != '{' || type[2 + strcspn(type + 2, "=}")] != '}')
        return false;
    const char *canonical = ZNType_Canonical(ZNType_QuoteClassNames(type));
    return canonical && (*canonical == '@' || *canonical == '#');
}

// The object-typed instance variables of the object that hold a word:
// the class chain of an instance, the class's own level of a class object.
template <class F> int eachObjectIvar(id object, F visit) {
    Class cls = object_getClass(object);
    BOOL allLevels = !class_isMetaClass(cls);
    return ZNIvar_Enumerate(
        &visit, nullptr, object, cls, allLevels,
        [](void *context, void *, id self, Class, int, Ivar ivar, void *) -> int {
            if (!ivar || !isObjectType(ivar_getTypeEncoding(ivar)))
                return 0;
            id value = *(id *)((char *)self + ivar_getOffset(ivar));
            return value ? (*static_cast<F *>(context))(value) : 0;
        },
        nullptr);
}

// The object's variable dictionary, when it has one.
id variables(id object) {
    id kept = ZNId_KeptValue(object);
    if (!kept || kept == ZNID_FAILED || ZNId_Check(kept) || kindOfObject(kept) != Dictionary)
        return nil;
    return kept;
}

} // namespace

namespace znref {

std::vector<id> objectsOf(ZNHashTable *table) {
    std::vector<id> objects;
    if (!table)
        return objects;
    if (znid::isRegistryTable(table)) {
        // The registry: read under its lock, and only objects still registered.
        ZNId_Enumerate(
            &objects,
            [](void *context, id object, void *) {
                static_cast<std::vector<id> *>(context)->push_back(object);
                return 0;
            },
            nullptr);
        return objects;
    }
    ZNHashSearch search;
    objects.reserve(ZNHash_Count(table));
    for (ZNHashEntry *e = ZNHash_FirstEntry(table, &search); e; e = ZNHash_NextEntry(&search))
        objects.push_back((id)ZNHash_GetKey(e));
    return objects;
}

// ivarmap: stops with 3 at an object-typed variable whose value is target.
bool ivarsHold(id object, id target) {
    return eachObjectIvar(object, [&](id value) { return value == target ? 3 : 0; }) == 3;
}

} // namespace znref

extern "C" void ZNId_ReachableFrom(id object, ZNHashTable *visited, int check) {
    if (!object || !visited)
        return;
    // A stack of objects still to walk: deep graphs must not deepen the C stack.
    std::vector<id> pending(1, object);
    auto follow = [&](id word) {
        // Every word read from memory is checked, whatever `check` says.
        if (word && !ZNId_Check(word))
            pending.push_back(word);
        return 0;
    };
    while (!pending.empty()) {
        id o = pending.back();
        pending.pop_back();
        if (check && ZNId_Check(o))
            continue;
        int isNew = 0;
        ZNHash_CreateEntry(visited, o, &isNew);
        if (!isNew)
            continue;
        if (check && ZNId_Check((id)object_getClass(o)))
            continue;
        Kind kind = kindOfObject(o);
        if (kind == Plain)
            eachObjectIvar(o, follow);
        else
            for (id item : contents(o, kind))
                follow(item);
        follow(variables(o));
    }
}

extern "C" BOOL ZNId_ReferesTo(id object, id target) {
    if (!object)
        return NO;
    Kind kind = kindOfObject(object);
    if (kind == Plain) {
        if (znref::ivarsHold(object, target))
            return YES;
    } else {
        for (id item : contents(object, kind))
            if (item == target)
                return YES;
    }
    id dictionary = variables(object);
    if (!dictionary)
        return NO;
    for (id item : contents(dictionary, Dictionary))
        if (item == target)
            return YES;
    return NO;
}
