// Removing methods: single records, selectors (compiled methods too when
// allowed), whole lists, everything of an owner, and the forget operation.

#import <Foundation/Foundation.h>

#include "methods/ZNMethodPrivate.h"

#include <KelCore/KelCore.h>

#include <stdlib.h>

#include <vector>

namespace {
void unlinkFromBatch(ZNMethodRecord *record) {
    for (ZNMethodRecord **link = &record->batch->records; *link; link = &(*link)->nextInBatch)
        if (*link == record) {
            *link = record->nextInBatch;
            record->nextInBatch = nullptr;
            return;
        }
}

// A list emptied of its last method leaves the class; a batch left with
// nothing leaves the tables.
void dropEmptied(ZNMethodBatch *batch) {
    ZNRtMethodList *list = ZNMethod_ListOf(batch);
    if (list && ZNRt_MethodListLength(list) == 0) {
        ZNRt_RemoveMethodList(batch->cls, list);
        if (ZNHashEntry *e = ZNHash_FindEntry(&ZNMethod_Tables().lists, list))
            ZNHash_DeleteEntry(e);
        ZNRt_FreeMethodList(list);
        batch->methodList = nullptr;
    }
    if (!batch->methodList && !batch->protocols && !batch->records) {
        ZNMethod_UnlinkBatch(batch);
        free(batch);
    }
}

void notAClass(Class cls, ZNDStr *err) {
    ZNMethod_Error(err, "%s is not a class object", ZNId_Name((id)cls));
}
} // namespace

extern "C" int ZNMethod_Remove(ZNMethodRecord *record, ZNDStr *err) {
    ZNMethodLockGuard guard;
    if (!record || !record->batch) {
        ZNAssertFailed(__FILE__, __LINE__);
        ZNMethod_Error(err, "no method record");
        return 1;
    }
    ZNMethodBatch *batch = record->batch;
    ZNRtMethodList *list = ZNMethod_ListOf(batch);
    ZNRtMethodList *rest = nullptr;
    int index = -1;
    if (!batch->installed || !ZNRt_MethodListFind(list, record->selector, &index) ||
        ZNRt_RemoveMethodEntry(batch->cls, list, index, 1, &rest)) {
        ZNMethod_Error(err, "could not find method %s",
                       ZNMethod_Describe(batch->cls, record->selector).c_str());
        return 1;
    }
    // The batch goes on with the list that took its list's place.
    ZNMethodTables &tables = ZNMethod_Tables();
    if (ZNHashEntry *e = ZNHash_FindEntry(&tables.lists, list))
        ZNHash_DeleteEntry(e);
    batch->methodList = rest;
    ZNHash_SetValue(ZNHash_CreateEntry(&tables.lists, rest, nullptr), batch);
    unlinkFromBatch(record);
    ZNMethod_FreeRecord(record);
    dropEmptied(batch);
    return 0;
}

extern "C" int ZNMethod_RemoveSelector(Class cls, SEL selector, int allowCompiled, ZNDStr *err) {
    ZNMethodLockGuard guard;
    if (!ZNMethod_IsClassObject((id)cls)) {
        notAClass(cls, err);
        return 1;
    }
    if (ZNMethodRecord *record = selector ? ZNMethod_Record(cls, selector, 0) : nullptr)
        return ZNMethod_Remove(record, err);
    if (allowCompiled && selector) {
        for (ZNRtMethodList *list = ZNRt_MethodLists(cls); list; list = ZNRt_NextMethodList(list)) {
            int index = -1;
            if (ZNMethod_BatchOfList(list) || !ZNRt_MethodListFind(list, selector, &index))
                continue;
            // Compiled lists are not ours to free; an emptied one only leaves the class.
            ZNRtMethodList *rest = nullptr;
            if (ZNRt_RemoveMethodEntry(cls, list, index, 0, &rest))
                break;
            if (ZNRt_MethodListLength(rest) == 0 && ZNRt_RemoveMethodList(cls, rest) == 0)
                ZNRt_FreeMethodList(rest);
            return 0;
        }
    }
    ZNMethod_Error(err, "no %smethod %s", allowCompiled ? "" : "removable ",
                   ZNMethod_Describe(cls, selector).c_str());
    return 1;
}

extern "C" int ZNMethod_RemoveList(Class cls, void *methodList, ZNDStr *err) {
    ZNMethodLockGuard guard;
    ZNMethodBatch *batch = ZNMethod_BatchOfList(methodList);
    if (!cls || !batch || batch->cls != cls) {
        ZNMethod_Error(err, "no such ObjC method list in %s", cls ? class_getName(cls) : "Nil");
        return 1;
    }
    ZNMethodBatch_Remove(batch);
    return 0;
}

extern "C" int ZNMethod_RemoveLists(Class cls, ZNLang *lang, void *owner, ZNDStr *err) {
    ZNMethodLockGuard guard;
    if (!ZNMethod_IsClassObject((id)cls)) {
        notAClass(cls, err);
        return 1;
    }
    std::vector<ZNMethodBatch *> batches;
    for (ZNRtMethodList *list = ZNRt_MethodLists(cls); list; list = ZNRt_NextMethodList(list)) {
        ZNMethodBatch *batch = ZNMethod_BatchOfList(list);
        if (batch && batch->cls == cls && (!lang || batch->lang == lang) &&
            (!owner || batch->owner == owner))
            batches.push_back(batch);
    }
    for (ZNMethodBatch *batch : batches)
        ZNMethodBatch_Remove(batch);
    return 0;
}

extern "C" void ZNMethod_RemoveOwner(void *owner) {
    ZNMethodLockGuard guard;
    ZNHashTable *owners = &ZNMethod_Tables().owners;
    while (ZNHashEntry *e = ZNHash_FindEntry(owners, owner)) {
        auto *batch = (ZNMethodBatch *)ZNHash_GetValue(e);
        const void *removed = batch;
        ZNMethodBatch_Remove(batch);
        ZNHashEntry *next = ZNHash_FindEntry(owners, owner);
        if (next && ZNHash_GetValue(next) == removed) { // a table out of step: never loop on it
            ZNAssertFailed(__FILE__, __LINE__);
            ZNHash_DeleteEntry(next);
        }
    }
}

extern "C" int ZNMethod_Forget(ZNLang *lang, id target, int count, const char *const *names,
                               ZNDStr *err) {
    ZNMethodLockGuard guard;
    bool isClass = ZNMethod_IsClassObject(target);
    if (!target || ZNId_Check(target) || (isClass && class_isMetaClass((Class)target))) {
        ZNMethod_Error(err, "cannot forget methods from \"%s\"", ZNId_Name(target));
        return 1;
    }
    Class cls = isClass ? (Class)target : object_getClass(target);
    if (!isClass && class_getName(cls)[0] != '@')
        ZNAssertFailed(__FILE__, __LINE__);
    Class meta = object_getClass((id)cls);

    int result = 0;
    if (names) {
        for (int i = 0; i < count && !result; i++) {
            const char *text = names[i] ? names[i] : "";
            bool classSide = text[0] == '+';
            const char *name = text + (text[0] == '+' || text[0] == '-');
            SEL selector = ZNRt_KnownSelector(name);
            if (!selector) {
                ZNMethod_Error(err, "illegal selector \"%.50s\"", text);
                result = 1;
            } else {
                result = ZNMethod_RemoveSelector(classSide ? meta : cls, selector,
                                                 ZNOpt_ForgetObjCOk, err);
            }
        }
    } else {
        result = ZNMethod_RemoveLists(meta, lang, nullptr, err) |
                 ZNMethod_RemoveLists(cls, lang, nullptr, err);
    }
    return result;
}
