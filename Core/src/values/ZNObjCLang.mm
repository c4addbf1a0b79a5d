// The built-in "ObjC" language table: objects, selectors, void, the
// unconvertible types, sequences as NSArrays, and the table's creation.
#import <Foundation/Foundation.h>

#include <KelCore/Bridge/ZNConvertGeneric.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNNil.h>
#include <KelCore/ZNObjC.h>

#include "values/ZNObjCLangPrivate.h"

#include <objc/runtime.h>

using namespace znobjc;

ZNLang *ZNLang_ObjC = nullptr;

namespace {

void setOutObject(void *out, id object) { *static_cast<id *>(out) = object; }

// @ and #: the object itself (the alternative conversions change nothing).
int fetchId(ZNDStr *, void *out, void *address, const char *, unsigned long) {
    setOutObject(out, *static_cast<id *>(address));
    return 0;
}

int storeId(ZNDStr *, void *value, void *address, const char *, unsigned long) {
    *static_cast<id *>(address) = static_cast<id>(value);
    return 0;
}

int fetchSelector(ZNDStr *, void *out, void *address, const char *, unsigned long) {
    SEL selector = *static_cast<SEL *>(address);
    setOutObject(out, selector ? [NSString stringWithUTF8String:sel_getName(selector)] : nil);
    return 0;
}

int storeSelector(ZNDStr *err, void *value, void *address, const char *, unsigned long) {
    id object = static_cast<id>(value);
    if (!ZNId_IsKindOf(object, [NSString class])) {
        ZNDStr_Appendf(err, "cannot convert object %s to selector", nameOf(object));
        return 1;
    }
    const char *name = utf8Of(err, object);
    if (!name)
        return 1;
    if (*name == '+' || *name == '-')
        name++;
    *static_cast<SEL *>(address) = sel_registerName(name);
    return 0;
}

int fetchVoid(ZNDStr *, void *out, void *, const char *, unsigned long) {
    setOutObject(out, nil);
    return 0;
}

void *sequenceNew(long count) {
    return [NSMutableArray arrayWithCapacity:(NSUInteger)(count > 0 ? count : 0)];
}

void sequenceRelease(void *) {}

// Items come in order: the index is not needed.
void sequenceSetItem(void *sequence, long, void *item) {
    id object = item ? static_cast<id>(item) : [ZNNil sharedNil];
    [static_cast<NSMutableArray *>(sequence) addObject:object];
}

long sequenceLength(void *value) {
    id object = static_cast<id>(value);
    return ZNId_IsKindOf(object, [NSArray class]) ? (long)[(NSArray *)object count] : -1;
}

void *sequenceGetItem(void *value, long index, int nilAsNull) {
    id object = static_cast<id>(value);
    if (!ZNId_IsKindOf(object, [NSArray class]) || index < 0 ||
        (unsigned long)index >= [(NSArray *)object count])
        return nullptr;
    id item = [(NSArray *)object objectAtIndex:(NSUInteger)index];
    if (nilAsNull && item == ZNNilObject)
        return nullptr;
    return item;
}

void sequenceReleaseItem(void *item) { ZNAssert(item != nullptr); }

void *retainMethod(void *handle) { return handle; }
void releaseMethod(void *) {}

int decompileMethod(void *, ZNDStr *err) {
    ZNDStr_Appendf(err, "cannot decompile ObjC");
    return 1;
}

void *compileMethod(Class, SEL, const char *, const char *, const char *, ZNDStr *err) {
    ZNDStr_Appendf(err, "cannot compile ObjC (yet)");
    return nullptr;
}

ZNConverterTable converters = {
    {fetchId, storeId},               // @
    {fetchId, storeId},               // #
    {fetchSelector, storeSelector},   // :
    {fetchInteger, storeInteger},     // c
    {fetchInteger, storeInteger},     // C and B
    {fetchInteger, storeInteger},     // i and bit fields
    {fetchInteger, storeInteger},     // I
    {fetchInteger, storeInteger},     // s
    {fetchInteger, storeInteger},     // S
    {fetchInteger, storeInteger},     // l
    {fetchInteger, storeInteger},     // L
    {fetchInteger, storeInteger},     // q
    {fetchInteger, storeInteger},     // Q
    {fetchReal, storeReal},           // f
    {fetchReal, storeReal},           // d
    {fetchCString, storeCString},     // * (and the fetch of %)
    {fetchCString, storeAtom},        // %
    {fetchVoid, ZNConvert_StoreVoid}, // v
    {ZNConvert_FetchGeneric, ZNConvert_StoreGeneric},
    {ZNConvert_FetchBits, ZNConvert_StoreBits},
    {fetchPointer, storePointer}, // ^ and <
    {fetchCharArray, storeCharArray},
    sequenceNew,
    sequenceRelease,
    sequenceSetItem,
    sequenceLength,
    sequenceGetItem,
    sequenceReleaseItem,
};

} // namespace

extern "C" ZNLang *ZNLang_CreateObjC(void) {
    if (ZNLang_ObjC)
        return ZNLang_ObjC;
    ZNLang *lang = ZNLang_New("ObjC", &converters);
    lang->trampolineCount = -1;
    lang->retainMethod = retainMethod;
    lang->releaseMethod = releaseMethod;
    lang->decompileMethod = decompileMethod;
    lang->compileMethod = compileMethod;
    ZNLang_ObjC = lang;
    return lang;
}

extern "C" void ZNInit_ObjCLanguage(void) { ZNLang_CreateObjC(); }
