// Shared by the sources of the method registry.
#pragma once

#include <KelCore/ZNDefs.h>

#include <KelCore/ZNHash.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/Bridge/ZNSend.h>
#include <KelCore/Bridge/ZNThread.h>

#include "ZNRuntimeMethods.h"

#include <string>

struct ZNMethodTables {
    ZNHashTable owners;  // owner key -> newest batch of that owner
    ZNHashTable lists;   // installed method list -> its batch
    ZNHashTable handles; // script body handle -> record
    ZNHashTable methods; // ZNMethod_Key -> newest record for that class and selector
};

// The tables, created on first use.
ZNMethodTables &ZNMethod_Tables();

// The batch of a method list the system added, or null.
ZNMethodBatch *ZNMethod_BatchOfList(const void *list);
// Appends a formatted message to `err` when there is one.
void ZNMethod_Error(ZNDStr *err, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Whether `lang` is the Objective-C table, whose handles are implementations.
bool ZNMethod_IsObjCTable(const ZNLang *lang);
// Whether `object` is a class or metaclass (any word may be passed).
bool ZNMethod_IsClassObject(id object);
// The selector's name; "<null selector>" for null.
const char *ZNMethod_SelName(SEL selector);
// "-[Class sel]" or "+[Class sel]" for messages; a private per-object class
// shows as its superclass unless the Expert option is set.
std::string ZNMethod_Describe(Class cls, SEL selector);
std::string ZNMethod_DescribeNamed(Class cls, const char *selectorName);

// The runtime's method list of a batch (null before installation or once emptied).
inline ZNRtMethodList *ZNMethod_ListOf(const ZNMethodBatch *batch) {
    return static_cast<ZNRtMethodList *>(batch->methodList);
}
// The protocol list a batch carries, or null.
inline ZNRtProtocolList *ZNMethod_ProtocolsOf(const ZNMethodBatch *batch) {
    return static_cast<ZNRtProtocolList *>(batch->protocols);
}
// The entry of an installed record in its batch's list, or null.
Method ZNMethod_EntryOf(ZNMethodRecord *record);
// The implementation a record with a body gets; null when there is none.
IMP ZNMethod_BodyImp(ZNMethodRecord *record);
// Raises "method not implemented" for any signature.
IMP ZNMethod_PlaceholderImp();
// -release and -dealloc: Foundation's own code (a pool, an exception being
// raised, its logging) sends them and expects no exception from them.
bool ZNMethod_IsQuietSelector(SEL selector);
// Whether a method list of `cls` itself holds `imp` for `selector`.
bool ZNMethod_HoldsImp(Class cls, SEL selector, IMP imp);
// The implementation the script methods of `cls` for `selector` stand in
// front of: the class's own compiled one, else what its superclass answers.
IMP ZNMethod_ShadowedImp(Class cls, SEL selector);
// Sends `selector` (a message without arguments and result, -release or
// -dealloc) to that implementation.
void ZNMethod_SendShadowed(id receiver, Class cls, SEL selector);

// Changes whenever a record is entered or freed: what a cache remembers of
// records is good while it stays the same.
unsigned long ZNMethod_RecordsGeneration();

// Enters an installed record in the methods table as the newest of its key.
void ZNMethod_LinkRecord(ZNMethodRecord *record);
// Takes a record out of the methods and handles tables, releases its
// handle and frees it; the caller has unlinked it from its batch.
void ZNMethod_FreeRecord(ZNMethodRecord *record);
// Takes an installed batch out of the owners table.
void ZNMethod_UnlinkBatch(ZNMethodBatch *batch);

// A copy of `text` that lives for the process, one per distinct text.
const char *ZNSig_Unique(const char *text);
// The signature as the runtime gets it: without element names, which
// Foundation's signature parser cannot read; lives for the process.
const char *ZNSig_RuntimeTypes(const char *signature);

// Whether the batch can be installed (its class is shallow enough for the
// language, and closures can implement its methods): 0, or 1 with the
// message.
int ZNMethodBatch_Check(ZNMethodBatch *batch, ZNDStr *err);

// class_getInstanceMethod(cls, selector) through hashed tables of each
// class's own entries, and the class of the chain whose lists hold it into
// *owner (Nil when none); null when the class has no such method.
Method ZNMethodIndex_Find(Class cls, SEL selector, Class *owner);

// Whether any script method record was entered for `cls` (a class or a
// metaclass): a class without one needs no record look-up.
bool ZNMethod_ClassHasRecords(Class cls);
// Whether script methods of any language but `lang` are in the methods table.
bool ZNMethod_OthersHaveRecords(const ZNLang *lang);

ZN_BEGIN_DECLS

/* A start-up step, built after the options have been read. */
void ZNInit_MethodTables(void);

ZN_END_DECLS
