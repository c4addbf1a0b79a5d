// C strings, atoms and char arrays of the ObjC language, as UTF-8 text.
#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNObjC.h>
#include <KelCore/Bridge/ZNThread.h>

#include "methods/ZNMethodPrivate.h"
#include "values/ZNObjCLangPrivate.h"

#include <stdlib.h>
#include <string.h>

namespace znobjc {

namespace {

bool isNSString(id object) {
    // Looked up once: a class message looks its class up by name each time.
    static Class cls = [NSString class];
    return ZNId_IsKindOf(object, cls);
}

long arrayCount(const char *type) { return *type == '[' ? strtol(type + 1, nullptr, 10) : -1; }

} // namespace

const char *nameOf(id object) { return ZNId_Name(object); }

const char *utf8Of(ZNDStr *err, NSString *string) {
    const char *text = nullptr;
    id raised = ZNGuard([&] { text = [string UTF8String]; });
    if (raised || !text) {
        ZNDStr_Appendf(err, "cannot get cString from string %s", nameOf(string));
        return nullptr;
    }
    return text;
}

NSString *stringFromBytes(const char *bytes, size_t length) {
    NSString *s = [[NSString alloc] initWithBytes:bytes
                                           length:length
                                         encoding:NSUTF8StringEncoding];
    if (!s)
        s = [[NSString alloc] initWithBytes:bytes length:length encoding:NSISOLatin1StringEncoding];
    return [s autorelease];
}

int fetchCString(ZNDStr *, void *out, void *address, const char *, unsigned long) {
    const char *s = *static_cast<const char **>(address);
    *static_cast<id *>(out) = s ? stringFromBytes(s, strlen(s)) : nil;
    return 0;
}

int storeCString(ZNDStr *err, void *value, void *address, const char *, unsigned long flags) {
    id object = static_cast<id>(value);
    char **slot = static_cast<char **>(address);
    const char *text = nullptr;
    if (object) {
        if (!isNSString(object)) {
            ZNDStr_Appendf(err, "object %s is not a string", nameOf(object));
            return 1;
        }
        if (!(text = utf8Of(err, object)))
            return 1;
    }
    if (flags & ZNCONV_OWNED) {
        // The datum owns its string: a heap copy replaces (and frees) the old one.
        char *copy = text ? strdup(text) : nullptr;
        if (text && !copy) {
            ZNDStr_Appendf(err, "out of memory");
            return 1;
        }
        free(*slot);
        *slot = copy;
    } else if (text && (flags & ZNCONV_AUTORELEASE)) {
        size_t n = strlen(text) + 1;
        char *copy = static_cast<char *>(ZNTemp_Bytes(n));
        memcpy(copy, text, n);
        *slot = copy;
    } else {
        *slot = const_cast<char *>(text); // lives as long as the string's pool
    }
    return 0;
}

int storeAtom(ZNDStr *err, void *value, void *address, const char *, unsigned long) {
    id object = static_cast<id>(value);
    const char **slot = static_cast<const char **>(address);
    if (!object) {
        *slot = nullptr;
        return 0;
    }
    if (!isNSString(object)) {
        ZNDStr_Appendf(err, "object %s is not a string", nameOf(object));
        return 1;
    }
    const char *text = utf8Of(err, object);
    if (!text)
        return 1;
    *slot = ZNSig_Unique(text);
    return 0;
}

int fetchCharArray(ZNDStr *, void *out, void *address, const char *type, unsigned long) {
    long count = arrayCount(type);
    if (count < 0)
        return 2;
    // The text ends at its first NUL, or with the array.
    const char *bytes = static_cast<const char *>(address);
    size_t length = strnlen(bytes, (size_t)count);
    *static_cast<id *>(out) = stringFromBytes(bytes, length);
    return 0;
}

int storeCharArray(ZNDStr *err, void *value, void *address, const char *type, unsigned long) {
    id object = static_cast<id>(value);
    if (!object)
        return 0; // the array stays as it is
    long count = arrayCount(type);
    if (!isNSString(object) || count < 0)
        return 4; // element by element
    const char *text = utf8Of(err, object);
    if (!text)
        return 1;
    size_t length = strlen(text);
    size_t n = length < (size_t)count ? length + 1 : (size_t)count;
    memcpy(address, text, n);
    return 0;
}

} // namespace znobjc
