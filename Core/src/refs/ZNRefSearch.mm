// Referrer searches over the registry or over everything reachable from
// it, the interpreters that hold an object, and the name listings.
#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNString.h>
#import <KelCore/ZNInterp.h>

#include "refs/ZNRefPrivate.h"

namespace {

// A temporary object set.
class ObjectSet {
  public:
    ObjectSet() { ZNHash_Init(&table_, ZNHASH_ONE_WORD_KEYS); }
    ~ObjectSet() { ZNHash_Delete(&table_); }
    ObjectSet(const ObjectSet &) = delete;
    ObjectSet &operator=(const ObjectSet &) = delete;
    ZNHashTable *get() { return &table_; }

  private:
    ZNHashTable table_;
};

bool enterResult(ZNHashTable *result, id object) {
    if (!result)
        return true;
    int isNew = 0;
    ZNHash_CreateEntry(result, object, &isNew);
    return isNew;
}

// The default interpreter of each language whose object table holds
// target with a value (an entry without one is an object whose script
// value went).
int addInterpreters(id target, ZNHashTable *result) {
    int added = 0;
    for (ZNLang *lang = ZNLang_First(); lang; lang = ZNLang_Next(lang)) {
        bool held;
        if (lang->hasObjectValue) {
            held = lang->hasObjectValue(target) != 0;
        } else {
            ZNHashEntry *entry =
                lang->objectTable ? ZNHash_FindEntry(lang->objectTable, target) : nullptr;
            held = entry && ZNHash_GetValue(entry);
        }
        if (!held || !lang->name)
            continue;
        id interp = nil;
        const char *name = lang->name;
        ZNGuard([&] {
            Class cls = [ZNInterp getClassForLanguage:name];
            interp = cls ? [(id)cls getDefaultInterp] : nil;
        });
        if (interp && enterResult(result, interp))
            added++;
    }
    return added;
}

void appendName(ZNDStr *out, id object, const char *pattern) {
    const char *name = ZNId_Name(object);
    if (pattern && !ZNString_Match(name, pattern))
        return;
    if (ZNDStr_Length(out) > 0)
        ZNDStr_Append(out, " ", 1);
    ZNDStr_Append(out, name, -1);
}

} // namespace

extern "C" void ZNRef_CollectReachable(id object, ZNHashTable *visited, int check) {
    znref::RegistrationOff off;
    ZNId_ReachableFrom(object, visited, check);
}

extern "C" void ZNRef_CollectReachableFromTable(ZNHashTable *table, ZNHashTable *visited,
                                                int check) {
    znref::RegistrationOff off;
    for (id object : znref::objectsOf(table))
        ZNId_ReachableFrom(object, visited, check);
}

extern "C" int ZNRef_CollectReferrers(id target, ZNHashTable *table, ZNHashTable *result) {
    znref::RegistrationOff off;
    int count = 0;
    for (id object : znref::objectsOf(table)) {
        if (!object || ZNId_Check(object) || !ZNId_ReferesTo(object, target))
            continue;
        count++;
        enterResult(result, object);
    }
    return count;
}

extern "C" int ZNRef_FindReferrers(id target, ZNHashTable *result, int flags) {
    int count;
    if (flags & ZNREF_EXHAUSTIVE) {
        ObjectSet reachable;
        ZNRef_CollectReachableFromTable(ZNId_Table(), reachable.get(), flags & ZNREF_CHECK);
        count = ZNRef_CollectReferrers(target, reachable.get(), result);
    } else {
        count = ZNRef_CollectReferrers(target, ZNId_Table(), result);
    }
    if (flags & ZNREF_INTERPRETERS)
        count += addInterpreters(target, result);
    return count;
}

extern "C" void ZNRef_List(id target, const char *pattern, int flags, ZNDStr *out) {
    if (!out)
        return;
    ObjectSet referrers;
    ZNRef_FindReferrers(target, referrers.get(), flags);
    for (id object : znref::objectsOf(referrers.get()))
        appendName(out, object, pattern);
}

extern "C" int ZNRef_ForEachHolder(void *argument, id target, ZNHashTable *table,
                                   ZNRefHolderFunction function, void *userData) {
    if (!function)
        return 0;
    znref::RegistrationOff off;
    for (id object : znref::objectsOf(table)) {
        if (!object || ZNId_Check(object) || !znref::ivarsHold(object, target))
            continue;
        if (int result = function(argument, target, object, userData))
            return result;
    }
    return 0;
}

extern "C" int refmap(void *pattern, id, id object, void *out) {
    if (out)
        appendName(static_cast<ZNDStr *>(out), object, static_cast<const char *>(pattern));
    return 0;
}
