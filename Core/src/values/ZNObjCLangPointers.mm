// Pointers of the ObjC language: ZNCDatum objects over the pointee.
#import <Foundation/Foundation.h>

#include <KelCore/Bridge/ZNCDataBlocks.h>
#include <KelCore/ZNCDatum.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNObjC.h>
#include <KelCore/ZNOptions.h>

#include "values/ZNObjCLangPrivate.h"

#include <string>

namespace znobjc {

namespace {

// The one type a pointer of `type` points at: "<...>" is its own pointee,
// "|" a char that is not a string.
std::string pointeeOf(const char *type) {
    if (*type == '<')
        return std::string(type, (size_t)typeLength(type));
    if (*type == '|')
        return "c";
    const char *p = type + 1;
    return std::string(p, (size_t)typeLength(p));
}

bool isPointerType(const char *type) {
    const char *t = ZNType_SkipQualifiers(ZNType_SkipName(type));
    return *t == '^' || *t == '*' || *t == '<' || *t == '|';
}

void warnMismatch(const char *have, const char *type) {
    ZNLang_Warning(ZNLang_ObjC, "assigning pointer type \"%s\" to \"%.*s\"", have, typeLength(type),
                   type);
}

} // namespace

int fetchPointer(ZNDStr *err, void *out, void *address, const char *type, unsigned long) {
    void *pointer = *static_cast<void **>(address);
    std::string pointee = pointeeOf(type);
    if (pointee.empty() || (pointee[0] != '?' && !ZNType_IsValid(pointee.c_str()))) {
        ZNDStr_Appendf(err, "cannot convert from type \"%.*s\"", typeLength(type), type);
        return 1;
    }
    // A pointer from C: the datum's `datumFree` may give it back.
    ZNCData_NoteHandedOut(pointer);
    *static_cast<id *>(out) = [ZNCDatum cdatumWithEncoding:pointee.c_str() atAddress:pointer];
    return 0;
}

int storePointer(ZNDStr *err, void *value, void *address, const char *type, unsigned long) {
    id object = static_cast<id>(value);
    void **slot = static_cast<void **>(address);
    if (!object) {
        *slot = nullptr;
        return 0;
    }
    if (ZNId_IsKindOf(object, [ZNCDatum class])) {
        ZNCDatum *datum = object;
        void *pointer = [datum address];
        if (ZNOpt_Warn && pointer) {
            std::string pointee = pointeeOf(type);
            const char *have = [datum encoding];
            if (have && !ZNType_Compatible(pointee.c_str(), have))
                warnMismatch(have, type);
        }
        *slot = pointer;
        return 0;
    }
    // An NSValue that holds a pointer (not a number, nor a value held by copy).
    if (ZNId_IsKindOf(object, [NSValue class]) && !ZNId_IsKindOf(object, [NSNumber class]) &&
        isPointerType([(NSValue *)object objCType])) {
        NSValue *boxed = object;
        void *pointer = [boxed pointerValue];
        const char *have = [boxed objCType];
        if (ZNOpt_Warn && pointer && !ZNType_Compatible(type, have))
            warnMismatch(have, type);
        *slot = pointer;
        return 0;
    }
    ZNDStr_Appendf(err, "cannot convert object %s to pointer type \"%.*s\"", nameOf(object),
                   typeLength(type), type);
    return 1;
}

} // namespace znobjc
