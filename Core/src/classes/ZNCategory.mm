// Category records: gathering methods and adopted protocols, then
// installing them into a class or turning them into a protocol.

#include <KelCore/KelCore.h>

#include "methods/ZNMethodPrivate.h"
#include "ZNRuntimeProtocols.h"
#include "classes/ZNClassPrivate.h"

#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {
// What a record without class gathers for its protocol.
struct ProtocolPending {
    std::vector<SEL> selectors[2]; // [0] instance, [1] class side
    std::vector<const char *> types[2];
    ZNRtProtocolList *adopted = nullptr;
};

ProtocolPending *pendingOf(ZNCategoryRecord *record) {
    if (!record->pending)
        record->pending = new ProtocolPending;
    return static_cast<ProtocolPending *>(record->pending);
}

bool sameName(SEL a, SEL b) { return strcmp(sel_getName(a), sel_getName(b)) == 0; }

bool batchHolds(const ZNMethodBatch *batch, SEL selector) {
    for (const ZNMethodRecord *r = batch ? batch->records : nullptr; r; r = r->nextInBatch)
        if (sameName(r->selector, selector))
            return true;
    return false;
}

bool pendingHolds(const ProtocolPending *pending, int side, SEL selector) {
    for (SEL s : pending->selectors[side])
        if (sameName(s, selector))
            return true;
    return false;
}

ZNMethodBatch *sideList(ZNCategoryRecord *record, int classSide) {
    ZNMethodBatch **slot = classSide ? &record->classList : &record->instanceList;
    if (!*slot)
        *slot = ZNMethodBatch_New(classSide ? object_getClass((id)record->cls) : record->cls,
                                  record->lang, record->owner);
    return *slot;
}

void appendError(ZNDStr *err, const char *format, const char *a, const char *b) {
    if (err)
        ZNDStr_Appendf(err, format, a, b);
}

// Installs one side; the batch is consumed either way.
int installSide(ZNMethodBatch *batch, ZNDStr *err) {
    if (!batch->records && !batch->protocols) {
        ZNMethodBatch_Free(batch);
        return 0;
    }
    return ZNMethodBatch_Install(batch, err);
}
} // namespace

extern "C" ZNCategoryRecord *ZNCategory_New(Class cls, const char *name, ZNLang *lang,
                                            void *owner) {
    bool ok =
        (cls ? ZNMethod_IsClassObject((id)cls) && !class_isMetaClass(cls) : name != nullptr) &&
        lang != nullptr && owner != nullptr;
    if (!ok) {
        ZNAssertFailed(__FILE__, __LINE__);
        return nullptr;
    }
    auto *record = static_cast<ZNCategoryRecord *>(calloc(1, sizeof(ZNCategoryRecord)));
    record->cls = cls;
    record->name = name ? strdup(name) : nullptr;
    record->lang = lang;
    record->owner = owner;
    return record;
}

extern "C" void ZNCategory_Free(ZNCategoryRecord *record) {
    if (!record)
        return;
    if (record->instanceList)
        ZNMethodBatch_Free(record->instanceList);
    if (record->classList)
        ZNMethodBatch_Free(record->classList);
    if (auto *pending = static_cast<ProtocolPending *>(record->pending)) {
        ZNRt_FreeProtocolList(pending->adopted);
        delete pending;
    }
    free(record->name);
    free(record);
}

extern "C" int ZNCategory_AddMethod(ZNCategoryRecord *record, SEL selector, const char *types,
                                    void *handle, const char *declaration, const char *doc,
                                    int isClassMethod, ZNDStr *err) {
    if (!record || !selector || !types) {
        ZNAssertFailed(__FILE__, __LINE__);
        if (err)
            ZNDStr_Appendf(err, "%s", "bad method definition");
        return 1;
    }
    int side = isClassMethod ? 1 : 0;
    const char *sign = isClassMethod ? "+" : "-";
    if (!record->cls) {
        ProtocolPending *pending = pendingOf(record);
        if (pendingHolds(pending, side, selector)) {
            appendError(err, "cannot define %s%s twice in one category", sign,
                        sel_getName(selector));
            return 1;
        }
        pending->selectors[side].push_back(selector);
        pending->types[side].push_back(ZNSig_RuntimeTypes(types));
        return 0;
    }
    ZNMethodBatch *batch = sideList(record, side);
    if (!batch)
        return 1;
    if (batchHolds(batch, selector)) {
        appendError(err, "cannot define %s%s twice in one category", sign, sel_getName(selector));
        return 1;
    }
    if (ZNOpt_CheckMethodDescription && !ZNSig_CheckExisting(batch->cls, selector, types, err))
        return 1;
    ZNMethodRecord *method =
        ZNMethod_NewRecord(selector, types, declaration ? declaration : "", batch);
    if (!method)
        return 1;
    ZNMethod_SetHandle(method, handle);
    ZNMethod_SetDoc(method, doc);
    return 0;
}

extern "C" int ZNCategory_AddProtocol(ZNCategoryRecord *record, Protocol *protocol, ZNDStr *) {
    if (!record || !ZNRt_IsProtocol((id)protocol)) {
        ZNAssertFailed(__FILE__, __LINE__);
        return 0;
    }
    if (!record->cls) {
        ProtocolPending *pending = pendingOf(record);
        if (ZNRtProtocolList *grown = ZNRt_ProtocolListAppend(pending->adopted, protocol))
            pending->adopted = grown;
        return 0;
    }
    if (ZNMethodBatch *batch = sideList(record, 0))
        ZNMethodBatch_AddProtocol(batch, protocol);
    return 0;
}

extern "C" int ZNCategory_AddMethodList(ZNCategoryRecord *record, Protocol *protocol, ZNDStr *err) {
    return ZNCategory_AddProtocol(record, protocol, err);
}

extern "C" int ZNCategory_Install(ZNCategoryRecord *record, ZNDStr *err) {
    ZNMethodLockGuard guard;
    if (!record)
        return 1;
    if (!record->cls) {
        ZNAssertFailed(__FILE__, __LINE__);
        ZNCategory_Free(record);
        return 1;
    }
    if (ZNOpt_Expert == 6)
        ZNTraceLog("defining category %s(%s)", class_getName(record->cls),
                   record->name ? record->name : "");
    // Either side may be refused: both are checked before either is installed.
    for (ZNMethodBatch *batch : {record->instanceList, record->classList})
        if (batch && batch->records && ZNMethodBatch_Check(batch, err)) {
            ZNCategory_Free(record);
            return 1;
        }
    int result = 0;
    if (ZNMethodBatch *batch = record->instanceList) {
        record->instanceList = nullptr;
        result = installSide(batch, err);
    }
    if (result == 0 && record->classList) {
        ZNMethodBatch *batch = record->classList;
        record->classList = nullptr;
        result = installSide(batch, err);
        if (result)
            ZNAssertFailed(__FILE__, __LINE__);
    }
    // Each side's install has refreshed dispatch of the class and its subclasses.
    ZNCategory_Free(record);
    return result;
}

extern "C" Protocol *ZNCategory_DefineProtocol(ZNCategoryRecord *record, const char *name,
                                               ZNDStr *err) {
    ZNMethodLockGuard guard;
    if (ZNOpt_Expert == 6)
        ZNTraceLog("defining protocol %s\n", name ? name : "<null>");
    if (!record || record->cls || !name) {
        ZNAssertFailed(__FILE__, __LINE__);
        if (err)
            ZNDStr_Appendf(err, "%s", "bad protocol definition");
        ZNCategory_Free(record);
        return nil;
    }
    Protocol *existing = ZNProtocol_Lookup(Nil, name);
    if (existing && !ZNOpt_ProtocolRedefineOk) {
        if (err)
            ZNDStr_Appendf(err, "protocol \"%.50s\" is already defined", name);
        ZNCategory_Free(record);
        return nil;
    }
    ProtocolPending *pending = pendingOf(record);
    // A protocol that adopted itself would send every walk round for ever.
    for (ZNRtProtocolList *list = pending->adopted; list; list = ZNRt_NextProtocolList(list))
        for (size_t i = 0; i < ZNRt_ProtocolListLength(list); i++) {
            Protocol *adopted = ZNRt_ProtocolListEntry(list, i);
            if (strcmp(protocol_getName(adopted), name) == 0 ||
                (existing && protocol_conformsToProtocol(adopted, existing))) {
                if (err)
                    ZNDStr_Appendf(err, "protocol \"%.50s\" cannot adopt itself", name);
                ZNCategory_Free(record);
                return nil;
            }
        }
    id protocol = ZNRt_NewProtocol(ZNSig_Unique(name));
    if (!protocol) {
        ZNAssertFailed(__FILE__, __LINE__);
        ZNCategory_Free(record);
        return nil;
    }
    for (int side = 0; side < 2; side++)
        if (!pending->selectors[side].empty())
            ZNRt_SetProtocolMethods(protocol, side, (int)pending->selectors[side].size(),
                                    pending->selectors[side].data(), pending->types[side].data());
    if (pending->adopted) {
        ZNRt_AdoptProtocolList(protocol, pending->adopted);
        pending->adopted = nullptr;
    }
    if (existing) {
        // Every holder of the old object sees the new definition.
        ZNRt_SwapProtocolContents((id)existing, protocol);
        ZNRt_FreeProtocol(protocol);
        protocol = (id)existing;
    } else {
        ZNRt_RegisterProtocol(protocol);
    }
    ZNProtocol_Register((Protocol *)protocol, 1);
    ZNAssert(ZNProtocol_Lookup(Nil, name) == (Protocol *)protocol);
    ZNCategory_Free(record);
    return (Protocol *)protocol;
}

extern "C" int ZNCategory_AddTable(Class cls, const ZNMethodTableEntry *table) {
    ZNMethodLockGuard guard;
    if (!table)
        return 0;
    if (!cls || !ZNMethod_IsClassObject((id)cls) || class_isMetaClass(cls)) {
        ZNAssertFailed(__FILE__, __LINE__);
        return 1;
    }
    ZNLang *objc = ZNLang_Find("ObjC");
    if (!objc)
        objc = ZNLang_CreateObjC();
    if (!objc)
        return 1;
    ZNCategoryRecord *record = ZNCategory_New(cls, "Stuff", objc, objc);
    for (const ZNMethodTableEntry *row = table; row->selector; row++) {
        const char *text = row->selector;
        int classSide = text[0] == '+';
        if (text[0] == '+' || text[0] == '-')
            text++;
        const char *types = row->signature ? ZNSig_FromPrototype(row->signature, nullptr) : nullptr;
        if (!types || ZNSel_CheckName(text) < 0 ||
            ZNCategory_AddMethod(record, sel_registerName(text), types, (void *)row->implementation,
                                 row->declaration, row->doc, classSide, nullptr) != 0)
            ZNAssertFailed(__FILE__, __LINE__);
    }
    int result = ZNCategory_Install(record, nullptr);
    if (result)
        ZNAssertFailed(__FILE__, __LINE__);
    return result;
}

extern "C" void ZNInit_Protocols(void) { ZNProtocol_Init(); }
