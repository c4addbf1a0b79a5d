// Variables as text: reads through the value class, writes through a
// buffer of the variable's own type so that a failed conversion leaves
// the object unchanged.

#import <KelBrowser/ZNYBObjectCells.h>

#include "ZNYBVarEdit.h"

#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNInterp.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNRegexCategories.h>
#include <KelCore/ZNValue.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace {
bool isObjectType(const char *type) { return type && (type[0] == '@' || type[0] == '#'); }

// The bytes the variable occupies: a bit field its storage unit.
long storageSize(const char *type) {
    if (!type)
        return -1;
    if (type[0] == 'b')
        return ZNType_Alignment(type);
    return ZNType_Size(type);
}

unsigned flagsFor(const ZNIvarInfo &info) { return ZNCONV_CHECK | (unsigned)(info.bit & 0xff); }

void checkLive(id object) {
    if (!ZNYB_ObjectIsLive(object))
        [NSException raise:NSInvalidArgumentException
                    format:@"object %p is no longer valid", (void *)object];
}
} // namespace

BOOL ZNYB_ObjectIsLive(id object) {
    return object && ZNId_Find(object) != ZNID_FAILED && !ZNId_Check(object);
}

Class ZNYB_DefaultValueClass(void) {
    id interp = [ZNKelBrowser getDefaultInterp];
    if (!interp)
        return Nil;
    Class cls = Nil;
    ZNGuard([&] { cls = [[interp class] interpValueClass]; });
    return cls;
}

NSString *ZNYB_Reason(id raised) {
    if ([raised isKindOfClass:[NSException class]])
        return [raised reason] ? [raised reason] : [raised name];
    return [raised description];
}

NSString *ZNYB_OneLine(NSString *text) {
    if (![text hasPrefix:@"@"])
        return text;
    return [text stringByReplacingEveryOccurrenceOfRegex:@"\n *" withString:@" "];
}

NSString *ZNYB_ReadVariable(Class valueClass, id object, const ZNIvarInfo &info,
                            NSString **failure) {
    NSString *text = nil;
    id raised = ZNGuard([&] {
        checkLive(object);
        id value = [valueClass valueForDatumType:info.type
                                       atAddress:(char *)object + info.offset
                                           flags:flagsFor(info)];
        text = [value representation];
    });
    if (raised) {
        if (failure)
            *failure = ZNYB_Reason(raised);
        return nil;
    }
    return text ? text : @"";
}

id ZNYB_WriteVariable(Class valueClass, id object, const ZNIvarInfo &info, NSString *text) {
    return ZNGuard([&] {
        checkLive(object);
        long size = storageSize(info.type);
        if (size <= 0)
            [NSException raise:NSInvalidArgumentException
                        format:@"cannot store into type \"%s\"", info.type];
        id value = [valueClass valueForString:text];
        if (!value)
            [NSException raise:NSInvalidArgumentException format:@"cannot parse \"%@\"", text];
        char *target = (char *)object + info.offset;
        std::vector<std::max_align_t> buffer(
            (size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t) + 1);
        memcpy(buffer.data(), target, (size_t)size);
        [value storeAsDatumType:info.type atAddress:buffer.data() flags:flagsFor(info)];
        if (isObjectType(info.type)) {
            id stored = *(id *)buffer.data();
            if (stored && ZNId_Check(stored))
                [NSException raise:NSInvalidArgumentException
                            format:@"an object variable takes only an object or nil"];
            checkLive(object);
            id old = *(id *)target;
            *(id *)target = [stored retain];
            if (old && !ZNId_Check(old))
                [old autorelease];
            return;
        }
        checkLive(object);
        memcpy(target, buffer.data(), (size_t)size);
    });
}

NSString *ZNYB_ReadObject(Class valueClass, id value, NSString **failure) {
    NSString *text = nil;
    id raised = ZNGuard([&] {
        text = [[valueClass valueForDatumType:"@" atAddress:&value
                                        flags:ZNCONV_CHECK] representation];
    });
    if (raised) {
        if (failure)
            *failure = ZNYB_Reason(raised);
        return nil;
    }
    return text ? text : @"";
}

id ZNYB_ParseObject(Class valueClass, NSString *text, id *out) {
    *out = nil;
    return ZNGuard([&] {
        id value = [valueClass valueForString:text];
        id stored = nil;
        [value storeAsDatumType:"@" atAddress:&stored flags:ZNCONV_CHECK];
        *out = stored;
    });
}
