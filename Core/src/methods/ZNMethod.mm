// The method registry's tables, its record bookkeeping and its lookups.

#import <Foundation/Foundation.h>

#include "methods/ZNMethodPrivate.h"
#include "send/ZNClosures.h"

#include <KelCore/KelCore.h>
#include <KelCore/Bridge/ZNWordLock.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {
// Never destroyed: methods may be removed until the very end of the process.
ZNMethodTables *createTables() {
    auto *t = new ZNMethodTables;
    ZNHash_Init(&t->owners, ZNHASH_ONE_WORD_KEYS);
    ZNHash_Init(&t->lists, ZNHASH_ONE_WORD_KEYS);
    ZNHash_Init(&t->handles, ZNHASH_ONE_WORD_KEYS);
    ZNHash_Init(&t->methods, ZNHASH_STRING_KEYS);
    return t;
}

bool sameSelectorName(SEL a, SEL b) {
    return a && b && (a == b || strcmp(sel_getName(a), sel_getName(b)) == 0);
}

// The record of `batch` for the selector of an entry.
ZNMethodRecord *recordInBatch(ZNMethodBatch *batch, SEL selector) {
    for (ZNMethodRecord *r = batch ? batch->records : nullptr; r; r = r->nextInBatch)
        if (sameSelectorName(r->selector, selector))
            return r;
    return nullptr;
}

// The arguments as they arrive: (self, _cmd), or (result address, self,
// _cmd) for a method that returns a structure in memory.  Only words that
// pass the object check are read as objects.
void placeholder(void *first, void *second, void *third) {
    id self = (id)first;
    SEL cmd = (SEL)second;
    if (!first || ZNId_Check((id)first)) {
        if (second && !ZNId_Check((id)second)) {
            self = (id)second;
            cmd = (SEL)third;
        }
    }
    // A -release or -dealloc whose body went must not raise (Foundation's
    // own code sends them): it is what the entry stands in front of.
    if (self && cmd && ZNMethod_IsQuietSelector(cmd) && !class_isMetaClass(object_getClass(self))) {
        for (Class c = object_getClass(self); c; c = class_getSuperclass(c))
            if (ZNMethod_HoldsImp(c, cmd, ZNMethod_PlaceholderImp())) {
                ZNMethod_SendShadowed(self, c, cmd);
                return;
            }
    }
    bool classSide = self && class_isMetaClass(object_getClass(self));
    Class cls = classSide ? (Class)self : (self ? object_getClass(self) : Nil);
    ZNRaise(NSGenericException, nullptr, @"%s method not implemented: Class=%s, selector=%s",
            classSide ? "class" : "instance", cls ? class_getName(cls) : "Nil",
            cmd ? sel_getName(cmd) : "<null selector>");
}
} // namespace

namespace {
// The registry's lock is recursive (a bridge's step under it may look
// records up again) and taken on every incoming call: one atomic step each
// way while nobody else holds it.  Only the owner ever finds its own id in
// `owner`, so a relaxed read of it decides whether the thread holds it.
struct RegistryLock {
    ZNWordLock word;
    std::atomic<std::thread::id> owner{};
    unsigned depth = 0; // read and written by the owner alone
};
static_assert(std::atomic<std::thread::id>::is_always_lock_free, "the owner is one word");

RegistryLock &methodRegistryLock() {
    static RegistryLock *lock = new RegistryLock;
    return *lock;
}
} // namespace

namespace {
std::atomic<ZNLockWaitBegin> lockWaitBegin{nullptr};
std::atomic<ZNLockWaitEnd> lockWaitEnd{nullptr};
} // namespace

extern "C" void ZNMethod_SetLockWait(ZNLockWaitBegin begin, ZNLockWaitEnd end) {
    lockWaitEnd.store(end, std::memory_order_release);
    lockWaitBegin.store(begin, std::memory_order_release);
}

extern "C" void ZNMethod_Lock(void) {
    RegistryLock &lock = methodRegistryLock();
    std::thread::id self = std::this_thread::get_id();
    if (lock.owner.load(std::memory_order_relaxed) == self) {
        lock.depth++;
        return;
    }
    if (lock.word.try_lock()) {
        lock.owner.store(self, std::memory_order_relaxed);
        lock.depth = 1;
        return;
    }
    // A thread that holds a script runtime's own lock gives it up while it
    // waits: the holder of this one may need that runtime before it is done.
    ZNLockWaitBegin begin = lockWaitBegin.load(std::memory_order_acquire);
    void *word = begin ? begin() : nullptr;
    lock.word.lock();
    lock.owner.store(self, std::memory_order_relaxed);
    lock.depth = 1;
    if (word)
        lockWaitEnd.load(std::memory_order_acquire)(word);
}

extern "C" void ZNMethod_Unlock(void) {
    RegistryLock &lock = methodRegistryLock();
    if (--lock.depth > 0)
        return;
    lock.owner.store(std::thread::id(), std::memory_order_relaxed);
    lock.word.unlock();
}

ZNMethodTables &ZNMethod_Tables() {
    static ZNMethodTables *tables = createTables();
    return *tables;
}

extern "C" void ZNInit_MethodTables(void) { (void)ZNMethod_Tables(); }

void ZNMethod_Error(ZNDStr *err, const char *format, ...) {
    if (!err)
        return;
    va_list args;
    va_start(args, format);
    ZNDStr_VAppendf(err, format, args);
    va_end(args);
}

ZNMethodBatch *ZNMethod_BatchOfList(const void *list) {
    ZNHashEntry *e = list ? ZNHash_FindEntry(&ZNMethod_Tables().lists, list) : nullptr;
    return e ? (ZNMethodBatch *)ZNHash_GetValue(e) : nullptr;
}

bool ZNMethod_IsObjCTable(const ZNLang *lang) {
    return lang && lang->name && strcmp(lang->name, "ObjC") == 0;
}

bool ZNMethod_IsClassObject(id object) {
    return object && !ZNId_Check(object) && class_isMetaClass(object_getClass(object));
}

const char *ZNMethod_SelName(SEL selector) {
    return selector ? sel_getName(selector) : "<null selector>";
}

std::string ZNMethod_Describe(Class cls, SEL selector) {
    return ZNMethod_DescribeNamed(cls, ZNMethod_SelName(selector));
}

std::string ZNMethod_DescribeNamed(Class cls, const char *selectorName) {
    std::string text = cls && class_isMetaClass(cls) ? "+[" : "-[";
    return text + ZNClass_ShownName(cls) + " " + selectorName + "]";
}

Method ZNMethod_EntryOf(ZNMethodRecord *record) {
    if (!record || !record->batch || !record->batch->installed)
        return nullptr;
    return ZNRt_MethodListFind(ZNMethod_ListOf(record->batch), record->selector, nullptr);
}

IMP ZNMethod_BodyImp(ZNMethodRecord *record) {
    ZNMethodBatch *batch = record->batch;
    if (!record->handle)
        return nullptr;
    if (ZNMethod_IsObjCTable(batch->lang))
        return (IMP)record->handle;
    return ZNClosure_ForRecord(record, batch->lang, batch->depth);
}

IMP ZNMethod_PlaceholderImp() { return (IMP)(void (*)(void))placeholder; }

bool ZNMethod_IsQuietSelector(SEL selector) {
    static SEL release = sel_registerName("release");
    static SEL dealloc = sel_registerName("dealloc");
    return sel_isEqual(selector, release) || sel_isEqual(selector, dealloc);
}

bool ZNMethod_HoldsImp(Class cls, SEL selector, IMP imp) {
    unsigned count = 0;
    Method *methods = class_copyMethodList(cls, &count);
    bool held = false;
    for (unsigned i = 0; i < count && !held; i++)
        held = method_getImplementation(methods[i]) == imp &&
               sel_isEqual(method_getName(methods[i]), selector);
    free(methods);
    return held;
}

IMP ZNMethod_ShadowedImp(Class cls, SEL selector) {
    IMP found = nullptr;
    unsigned count = 0;
    Method *methods = class_copyMethodList(cls, &count);
    for (unsigned i = 0; i < count && !found; i++) {
        IMP imp = method_getImplementation(methods[i]);
        if (sel_isEqual(method_getName(methods[i]), selector) && imp != ZNMethod_PlaceholderImp() &&
            !ZNClosure_Info(imp, nullptr, nullptr, nullptr))
            found = imp;
    }
    free(methods);
    Class above = found ? Nil : class_getSuperclass(cls);
    return above ? class_getMethodImplementation(above, selector) : found;
}

void ZNMethod_SendShadowed(id receiver, Class cls, SEL selector) {
    if (IMP shadowed = cls ? ZNMethod_ShadowedImp(cls, selector) : nullptr)
        reinterpret_cast<void (*)(id, SEL)>(reinterpret_cast<void (*)(void)>(shadowed))(receiver,
                                                                                        selector);
}

namespace {
std::atomic<unsigned long> recordsGeneration{0};

// How many records of each class are in the methods table (words, not Class).
std::mutex recordCountsLock;
std::unordered_map<const void *, long> &recordCounts = *new std::unordered_map<const void *, long>;

// And of each language.
std::unordered_map<const ZNLang *, long> &languageCounts =
    *new std::unordered_map<const ZNLang *, long>;

void countRecord(Class cls, const ZNLang *lang, long delta) {
    std::lock_guard<std::mutex> guard(recordCountsLock);
    long &count = recordCounts[(const void *)cls];
    count += delta;
    if (count <= 0)
        recordCounts.erase((const void *)cls);
    long &ofLanguage = languageCounts[lang];
    ofLanguage += delta;
    if (ofLanguage <= 0)
        languageCounts.erase(lang);
}
} // namespace

bool ZNMethod_OthersHaveRecords(const ZNLang *lang) {
    std::lock_guard<std::mutex> guard(recordCountsLock);
    for (const auto &counted : languageCounts)
        if (counted.first != lang)
            return true;
    return false;
}

bool ZNMethod_ClassHasRecords(Class cls) {
    std::lock_guard<std::mutex> guard(recordCountsLock);
    return recordCounts.count((const void *)cls) != 0;
}

unsigned long ZNMethod_RecordsGeneration() {
    return recordsGeneration.load(std::memory_order_acquire);
}

void ZNMethod_LinkRecord(ZNMethodRecord *record) {
    recordsGeneration.fetch_add(1, std::memory_order_acq_rel);
    countRecord(record->batch->cls, record->batch->lang, 1);
    int isNew = 0;
    ZNHashEntry *e = ZNHash_CreateEntry(&ZNMethod_Tables().methods,
                                        ZNMethod_Key(record->batch->cls, record->selector), &isNew);
    auto *older = isNew ? nullptr : (ZNMethodRecord *)ZNHash_GetValue(e);
    record->newer = nullptr;
    record->older = older;
    if (older)
        older->newer = record;
    ZNHash_SetValue(e, record);
}

void ZNMethod_FreeRecord(ZNMethodRecord *record) {
    recordsGeneration.fetch_add(1, std::memory_order_acq_rel);
    ZNMethodTables &t = ZNMethod_Tables();
    // Records of installed batches are in the methods table, except for
    // the Objective-C table's, which are freed at installation.
    ZNMethodBatch *batch = record->batch;
    if (batch && batch->installed && !ZNMethod_IsObjCTable(batch->lang)) {
        countRecord(batch->cls, batch->lang, -1);
        if (record->newer) {
            record->newer->older = record->older;
        } else if (ZNHashEntry *e =
                       ZNHash_FindEntry(&t.methods, ZNMethod_Key(batch->cls, record->selector))) {
            if (ZNHash_GetValue(e) == record) {
                if (record->older)
                    ZNHash_SetValue(e, record->older);
                else
                    ZNHash_DeleteEntry(e);
            }
        }
        if (record->older)
            record->older->newer = record->newer;
    }
    // Forget the handle before releasing it: a bridge's release may come
    // back asking for the record of its handle.
    if (void *handle = record->handle) {
        record->handle = nullptr;
        ZNHashEntry *e = ZNHash_FindEntry(&t.handles, handle);
        if (e && ZNHash_GetValue(e) == record)
            ZNHash_DeleteEntry(e);
        ZNLang *lang = batch ? batch->lang : nullptr;
        if (lang && lang->releaseMethod)
            lang->releaseMethod(handle);
    }
    ZNClosure_ForgetRecord(record);
    free(record->doc);
    free(record->declared);
    free(record);
}

void ZNMethod_UnlinkBatch(ZNMethodBatch *batch) {
    if (batch->newer) {
        batch->newer->older = batch->older;
    } else if (ZNHashEntry *e = ZNHash_FindEntry(&ZNMethod_Tables().owners, batch->owner)) {
        if (ZNHash_GetValue(e) == batch) {
            if (batch->older)
                ZNHash_SetValue(e, batch->older);
            else
                ZNHash_DeleteEntry(e);
        }
    }
    if (batch->older)
        batch->older->newer = batch->newer;
    batch->newer = batch->older = nullptr;
}

// ---- Lookup ----

extern "C" ZNMethodRecord *ZNMethod_Record(Class cls, SEL selector, int index) {
    ZNMethodLockGuard guard;
    if (!ZNMethod_IsClassObject((id)cls)) {
        ZNAssertFailed(__FILE__, __LINE__);
        return nullptr;
    }
    if (!selector)
        return nullptr;
    ZNHashEntry *e = ZNHash_FindEntry(&ZNMethod_Tables().methods, ZNMethod_Key(cls, selector));
    for (auto *r = e ? (ZNMethodRecord *)ZNHash_GetValue(e) : nullptr; r; r = r->older)
        if (index <= 0 || ZNRt_MethodListIndex(cls, ZNMethod_ListOf(r->batch)) >= index)
            return r;
    return nullptr;
}

extern "C" ZNMethodRecord *ZNMethod_ForHandle(void *handle) {
    ZNMethodLockGuard guard;
    if (!handle)
        return nullptr;
    ZNHashEntry *e = ZNHash_FindEntry(&ZNMethod_Tables().handles, handle);
    return e ? (ZNMethodRecord *)ZNHash_GetValue(e) : nullptr;
}

extern "C" struct ZNLang *ZNMethod_RecordLang(ZNMethodRecord *record) {
    return record && record->batch ? record->batch->lang : nullptr;
}

extern "C" Class ZNMethod_RecordClass(ZNMethodRecord *record) {
    return record && record->batch ? record->batch->cls : Nil;
}

extern "C" Method ZNMethod_FindNth(Class cls, SEL selector, int n, ZNMethodRecord **outRecord) {
    ZNMethodLockGuard guard;
    if (outRecord)
        *outRecord = nullptr;
    if (!cls || !selector)
        return nullptr;
    int index = 0;
    for (ZNRtMethodList *list = ZNRt_MethodLists(cls); list;
         list = ZNRt_NextMethodList(list), index++) {
        if (index < n)
            continue;
        if (Method entry = ZNRt_MethodListFind(list, selector, nullptr)) {
            if (outRecord)
                *outRecord = recordInBatch(ZNMethod_BatchOfList(list), selector);
            return entry;
        }
    }
    return nullptr;
}

extern "C" int ZNMethod_ListIndex(ZNMethodRecord *record) {
    int index;
    {
        ZNMethodLockGuard guard;
        index = record && record->batch && record->batch->methodList
                    ? ZNRt_MethodListIndex(record->batch->cls, ZNMethod_ListOf(record->batch))
                    : -1;
    }
    // Logged without the lock: the log takes Foundation's locks, whose
    // holders may be waiting for this one.
    if (index < 0)
        ZNAssertFailed(__FILE__, __LINE__);
    return index;
}

extern "C" int ZNMethod_Locate(Class cls, Method method, int *entryIndex) {
    ZNMethodLockGuard guard;
    int index = 0;
    for (ZNRtMethodList *list = ZNRt_MethodLists(cls); list && method;
         list = ZNRt_NextMethodList(list), index++) {
        int entry = ZNRt_MethodListIndexOf(list, method);
        if (entry >= 0) {
            if (entryIndex)
                *entryIndex = entry;
            return index;
        }
    }
    return -1;
}

extern "C" const char *ZNMethod_Key(Class cls, SEL selector) {
    // Asked on every look-up of a method record: no formatting library.
    thread_local std::string key;
    char address[2 * sizeof(void *) + 1];
    char *p = address + sizeof address;
    *--p = ':';
    uintptr_t word = (uintptr_t)cls;
    do {
        *--p = "0123456789abcdef"[word & 0xf];
        word >>= 4;
    } while (word);
    key.assign(p, (size_t)(address + sizeof address - p));
    key.append(ZNMethod_SelName(selector));
    return key.c_str();
}
