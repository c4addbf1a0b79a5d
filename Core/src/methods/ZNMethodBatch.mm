// Method batches and records: building, binding bodies, installing a batch
// as a method list, turning one into protocol descriptions, removing one.

#import <Foundation/Foundation.h>

#include "methods/ZNMethodPrivate.h"
#include "send/ZNClosures.h"

#include <KelCore/KelCore.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {
// Superclass links above `cls`; a metaclass's chain ends in the root class.
int superclassDepth(Class cls) {
    int depth = 0;
    for (Class c = class_getSuperclass(cls); c && depth < 100000; c = class_getSuperclass(c))
        depth++;
    return depth;
}

void freeRecords(ZNMethodBatch *batch) {
    while (ZNMethodRecord *record = batch->records) {
        batch->records = record->nextInBatch;
        ZNMethod_FreeRecord(record);
    }
}

int countRecords(const ZNMethodBatch *batch) {
    int count = 0;
    for (const ZNMethodRecord *r = batch->records; r; r = r->nextInBatch)
        count++;
    return count;
}

// The batch's records oldest first: the order they were declared in.
std::vector<ZNMethodRecord *> declarationOrder(const ZNMethodBatch *batch) {
    std::vector<ZNMethodRecord *> records((size_t)countRecords(batch));
    size_t i = records.size();
    for (ZNMethodRecord *r = batch->records; r; r = r->nextInBatch)
        records[--i] = r;
    return records;
}

char *copyBatchText(const char *text) { return text ? strdup(text) : nullptr; }

// The implementation of a record's entry when the list is built.
IMP entryImp(ZNMethodRecord *record) {
    if (!record->handle)
        return ZNMethod_PlaceholderImp();
    IMP body = ZNMethod_BodyImp(record);
    if (!body) {
        ZNAssertFailed(__FILE__, __LINE__);
        return ZNMethod_PlaceholderImp();
    }
    return body;
}

void enterOwner(ZNMethodBatch *batch) {
    int isNew = 0;
    ZNHashEntry *e = ZNHash_CreateEntry(&ZNMethod_Tables().owners, batch->owner, &isNew);
    auto *older = isNew ? nullptr : (ZNMethodBatch *)ZNHash_GetValue(e);
    batch->newer = nullptr;
    batch->older = older;
    if (older)
        older->newer = batch;
    ZNHash_SetValue(e, batch);
}
} // namespace

extern "C" ZNMethodBatch *ZNMethodBatch_New(Class cls, ZNLang *lang, void *owner) {
    if (!cls || !lang) {
        ZNAssertFailed(__FILE__, __LINE__);
        return nullptr;
    }
    auto *batch = (ZNMethodBatch *)calloc(1, sizeof(ZNMethodBatch));
    if (!batch)
        return nullptr;
    batch->cls = cls;
    batch->lang = lang;
    batch->owner = owner;
    return batch;
}

extern "C" void ZNMethodBatch_Free(ZNMethodBatch *batch) {
    if (!batch)
        return;
    if (batch->installed) {
        ZNAssertFailed(__FILE__, __LINE__);
        ZNMethodBatch_Remove(batch);
        return;
    }
    freeRecords(batch);
    ZNRt_FreeMethodList(ZNMethod_ListOf(batch));
    ZNRt_FreeProtocolList(ZNMethod_ProtocolsOf(batch));
    free(batch);
}

extern "C" void ZNMethodBatch_AddProtocol(ZNMethodBatch *batch, Protocol *protocol) {
    // An installed list is chained into its class: it cannot move.
    if (!batch || !protocol || batch->installed) {
        ZNAssertFailed(__FILE__, __LINE__);
        return;
    }
    if (auto *grown = ZNRt_ProtocolListAppend(ZNMethod_ProtocolsOf(batch), protocol))
        batch->protocols = grown;
}

extern "C" ZNMethodRecord *ZNMethod_NewRecord(SEL selector, const char *signature,
                                              const char *declared, ZNMethodBatch *batch) {
    if (!selector || !signature || !batch || batch->installed) {
        ZNAssertFailed(__FILE__, __LINE__);
        return nullptr;
    }
    auto *record = (ZNMethodRecord *)calloc(1, sizeof(ZNMethodRecord));
    if (!record)
        return nullptr;
    record->selector = selector;
    record->signature = ZNSig_Unique(signature);
    record->declared = strdup(declared ? declared : "");
    record->batch = batch;
    record->nextInBatch = batch->records;
    batch->records = record;
    return record;
}

extern "C" void ZNMethod_SetDoc(ZNMethodRecord *record, const char *text) {
    if (!record) {
        ZNAssertFailed(__FILE__, __LINE__);
        return;
    }
    char *copy = copyBatchText(text);
    free(record->doc);
    record->doc = copy;
}

extern "C" void ZNMethod_SetHandle(ZNMethodRecord *record, void *handle) {
    ZNMethodLockGuard guard;
    if (!record || !record->batch) {
        ZNAssertFailed(__FILE__, __LINE__);
        return;
    }
    if (record->handle == handle)
        return;
    ZNLang *lang = record->batch->lang;
    ZNHashTable *handles = &ZNMethod_Tables().handles;
    if (void *old = record->handle) {
        record->handle = nullptr;
        ZNHashEntry *e = ZNHash_FindEntry(handles, old);
        if (e && ZNHash_GetValue(e) == record)
            ZNHash_DeleteEntry(e);
        if (lang->releaseMethod)
            lang->releaseMethod(old);
    }
    if (handle) {
        if (lang->retainMethod && !lang->retainMethod(handle))
            ZNAssertFailed(__FILE__, __LINE__);
        record->handle = handle;
        ZNHash_SetValue(ZNHash_CreateEntry(handles, handle, nullptr), record);
    }

    Method entry = ZNMethod_EntryOf(record);
    if (!entry)
        return;
    IMP placeholder = ZNMethod_PlaceholderImp();
    IMP body = handle ? ZNMethod_BodyImp(record) : placeholder;
    IMP current = method_getImplementation(entry);
    if (current == placeholder || !handle) {
        if (body && current != body)
            ZNRt_SetMethodImp(record->batch->cls, entry, body);
        else if (!body)
            ZNAssertFailed(__FILE__, __LINE__);
    } else if (current != body) {
        ZNAssertFailed(__FILE__, __LINE__);
    }
}

int ZNMethodBatch_Check(ZNMethodBatch *batch, ZNDStr *err) {
    ZNLang *lang = batch->lang;
    if (ZNMethod_IsObjCTable(lang))
        return 0;
    if (!lang->trampolines || superclassDepth(batch->cls) >= lang->trampolineCount) {
        ZNMethod_Error(err, "too deep");
        return 1;
    }
    for (ZNMethodRecord *record = batch->records; record; record = record->nextInBatch) {
        ZNDStrHolder reason;
        if (ZNClosure_CheckSignature(record->signature, &reason)) {
            ZNMethod_Error(err, "cannot implement %s with signature \"%s\": %s",
                           ZNMethod_Describe(batch->cls, record->selector).c_str(),
                           record->signature, reason.c_str());
            return 1;
        }
    }
    return 0;
}

extern "C" int ZNMethodBatch_Install(ZNMethodBatch *batch, ZNDStr *err) {
    ZNMethodLockGuard guard;
    if (!batch || batch->installed) {
        ZNAssertFailed(__FILE__, __LINE__);
        ZNMethod_Error(err, "%s", batch ? "method batch is installed already" : "no method batch");
        return 1;
    }
    if (!batch->records && !batch->protocols)
        return 0;
    ZNLang *lang = batch->lang;
    bool objc = ZNMethod_IsObjCTable(lang);
    if (ZNMethodBatch_Check(batch, err)) {
        ZNMethodBatch_Free(batch);
        return 1;
    }
    batch->depth = superclassDepth(batch->cls);
    if (!objc)
        batch->trampoline = (IMP)lang->trampolines[batch->depth];

    std::vector<ZNMethodRecord *> records = declarationOrder(batch);
    if (!records.empty()) {
        ZNRtMethodList *list = ZNRt_NewMethodList((int)records.size());
        if (!list) {
            ZNMethod_Error(err, "out of memory for a method list");
            ZNMethodBatch_Free(batch);
            return 1;
        }
        for (size_t i = 0; i < records.size(); i++)
            ZNRt_SetMethodListEntry(list, (int)i, sel_getName(records[i]->selector),
                                    ZNSig_RuntimeTypes(records[i]->signature),
                                    entryImp(records[i]));
        batch->methodList = list;
        if (ZNRt_AddMethodList(batch->cls, list)) {
            ZNMethod_Error(err, "cannot add methods to class %s", class_getName(batch->cls));
            ZNMethodBatch_Free(batch);
            return 1;
        }
    }
    batch->installed = 1;
    if (batch->protocols)
        ZNRt_AddProtocolList(batch->cls, ZNMethod_ProtocolsOf(batch));

    if (objc) {
        // Compiled implementations need no bookkeeping; the lists stay
        // with the class for good.
        batch->methodList = nullptr;
        batch->protocols = nullptr;
        batch->installed = 0;
        ZNMethodBatch_Free(batch);
        return 0;
    }
    if (batch->methodList)
        ZNHash_SetValue(ZNHash_CreateEntry(&ZNMethod_Tables().lists, batch->methodList, nullptr),
                        batch);
    enterOwner(batch);
    for (ZNMethodRecord *record : records)
        ZNMethod_LinkRecord(record);
    return 0;
}

extern "C" void ZNMethodBatch_ToProtocol(ZNMethodBatch *batch, Protocol *protocol,
                                         int classMethods) {
    ZNMethodLockGuard guard;
    if (!batch || batch->installed) {
        ZNAssertFailed(__FILE__, __LINE__);
        return;
    }
    if (!protocol || ZNId_Check((id)protocol) || !ZNRt_IsProtocol((id)protocol)) {
        ZNAssertFailed(__FILE__, __LINE__);
        ZNMethodBatch_Free(batch);
        return;
    }
    std::vector<ZNMethodRecord *> records = declarationOrder(batch);
    if (!records.empty()) {
        // Words, not SEL: g++ cannot instantiate containers of Objective-C types.
        std::vector<void *> names;
        std::vector<const char *> types;
        for (ZNMethodRecord *record : records) {
            names.push_back((void *)record->selector);
            types.push_back(ZNSig_RuntimeTypes(record->signature));
        }
        if (ZNRt_SetProtocolMethods((id)protocol, classMethods, (int)records.size(),
                                    reinterpret_cast<const SEL *>(names.data()), types.data()) != 0)
            ZNAssertFailed(__FILE__, __LINE__);
    }
    if (batch->protocols && ZNRt_AdoptProtocolList((id)protocol, ZNMethod_ProtocolsOf(batch)) == 0)
        batch->protocols = nullptr;
    ZNMethodBatch_Free(batch);
}

extern "C" void ZNMethodBatch_Remove(ZNMethodBatch *batch) {
    ZNMethodLockGuard guard;
    if (!batch)
        return;
    if (!batch->installed) {
        ZNAssertFailed(__FILE__, __LINE__);
        ZNMethodBatch_Free(batch);
        return;
    }
    ZNRtMethodList *list = ZNMethod_ListOf(batch);
    if (list) {
        if (ZNRt_RemoveMethodList(batch->cls, list))
            ZNAssertFailed(__FILE__, __LINE__);
        if (ZNHashEntry *e = ZNHash_FindEntry(&ZNMethod_Tables().lists, list))
            ZNHash_DeleteEntry(e);
    }
    ZNRtProtocolList *protocols = ZNMethod_ProtocolsOf(batch);
    if (protocols && ZNRt_RemoveProtocolList(batch->cls, protocols))
        ZNAssertFailed(__FILE__, __LINE__);
    freeRecords(batch);
    ZNMethod_UnlinkBatch(batch);
    ZNRt_FreeMethodList(list);
    ZNRt_FreeProtocolList(protocols);
    free(batch);
}
