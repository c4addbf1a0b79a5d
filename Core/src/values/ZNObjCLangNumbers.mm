// Numbers of the ObjC language: NSNumber objects, or strings scanned as numbers.
#import <Foundation/Foundation.h>

#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNObjC.h>

#include "values/ZNObjCLangPrivate.h"

#include <stdlib.h>
#include <string.h>

namespace znobjc {

namespace {

struct Width {
    int bytes; // 0: not an integer letter
    bool isSigned;
};

Width widthOf(char letter) {
    return {ZNConvert_IntegerWidth(letter), !ZNConvert_IsUnsigned(letter)};
}

bool isInstanceOf(id object, Class cls) { return ZNId_IsKindOf(object, cls); }

// Looked up once: a class message looks its class up by name each time.
Class numberClass() {
    static Class cls = [NSNumber class];
    return cls;
}
Class stringClass() {
    static Class cls = [NSString class];
    return cls;
}

// A decimal integer at the start of the text (after blanks), like a scanner.
bool scanInteger(const char *text, bool isSigned, unsigned long long *out) {
    const char *p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        p++;
    const char *digits = p + (*p == '-' || *p == '+');
    if (*digits < '0' || *digits > '9')
        return false;
    if (isSigned || *p == '-')
        *out = (unsigned long long)strtoll(p, nullptr, 10);
    else
        *out = strtoull(p, nullptr, 10);
    return true;
}

bool scanReal(const char *text, double *out) {
    const char *p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        p++;
    const char *q = p + (*p == '-' || *p == '+');
    bool digit = (*q >= '0' && *q <= '9') || (*q == '.' && q[1] >= '0' && q[1] <= '9');
    if (!digit || (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')))
        return false;
    *out = strtod(p, nullptr);
    return true;
}

void setOutNumber(void *out, id object) { *static_cast<id *>(out) = object; }

} // namespace

int fetchInteger(ZNDStr *err, void *out, void *address, const char *type, unsigned long) {
    Width w = widthOf(*type);
    if (!w.bytes) {
        ZNAssertFailed(__FILE__, __LINE__);
        ZNLang_Warning(ZNLang_ObjC, "Type: %c", *type);
        ZNDStr_Appendf(err, "cannot convert from type \"%.*s\"", typeLength(type), type);
        return 1;
    }
    // The letter's own width, also from a register-sized slot (its low bytes).
    const void *p = address;
    id number;
    switch (*type) {
    case 'c': number = [NSNumber numberWithLong:*(const signed char *)p]; break;
    case 'C': number = [NSNumber numberWithLong:*(const unsigned char *)p]; break;
    case 'B': number = [NSNumber numberWithBool:*(const unsigned char *)p != 0]; break;
    case 's': number = [NSNumber numberWithLong:*(const short *)p]; break;
    case 'S': number = [NSNumber numberWithLong:*(const unsigned short *)p]; break;
    case 'i': number = [NSNumber numberWithLong:*(const int *)p]; break;
    case 'I': number = [NSNumber numberWithLong:*(const unsigned int *)p]; break;
    case 'l':
    case 'q': number = [NSNumber numberWithLong:*(const long *)p]; break;
    default: number = [NSNumber numberWithUnsignedLong:*(const unsigned long *)p]; break;
    }
    setOutNumber(out, number);
    return 0;
}

int storeInteger(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags) {
    id object = static_cast<id>(value);
    char letter = *type;
    Width w = widthOf(letter);
    if (!w.bytes) {
        ZNAssertFailed(__FILE__, __LINE__);
        ZNLang_Warning(ZNLang_ObjC, "Type: %c", letter);
        ZNDStr_Appendf(err, "cannot convert to type \"%.*s\"", typeLength(type), type);
        return 1;
    }
    bool oneByte = w.bytes == 1;
    unsigned long long v;
    if (isInstanceOf(object, numberClass())) {
        NSNumber *number = object;
        if (letter == 'B')
            v = [number boolValue] ? 1 : 0;
        else if (w.isSigned)
            v = (unsigned long long)[number longLongValue];
        else
            v = [number unsignedLongLongValue];
    } else if (isInstanceOf(object, stringClass())) {
        NSString *string = object;
        if (letter == 'B') {
            v = [string boolValue] ? 1 : 0;
        } else if (oneByte) {
            // The first character's code.
            const char *text = utf8Of(err, string);
            if (!text)
                return 1;
            v = (unsigned char)text[0];
        } else {
            const char *text = utf8Of(err, string);
            if (!text)
                return 1;
            if (!scanInteger(text, w.isSigned, &v)) {
                ZNDStr_Appendf(err, "object %s is not an integer", nameOf(object));
                return 1;
            }
        }
    } else {
        ZNDStr_Appendf(
            err, oneByte ? "object %s is not a string or integer" : "object %s is not an integer",
            nameOf(object));
        return 1;
    }
    ZNConvert_StoreInteger(address, letter, v, flags);
    return 0;
}

int fetchReal(ZNDStr *, void *out, void *address, const char *type, unsigned long) {
    double d = *type == 'f' ? (double)*(const float *)address : *(const double *)address;
    setOutNumber(out, [NSNumber numberWithDouble:d]);
    return 0;
}

int storeReal(ZNDStr *err, void *value, void *address, const char *type, unsigned long) {
    id object = static_cast<id>(value);
    double d;
    if (isInstanceOf(object, numberClass())) {
        d = [(NSNumber *)object doubleValue];
    } else if (isInstanceOf(object, stringClass())) {
        const char *text = utf8Of(err, (NSString *)object);
        if (!text)
            return 1;
        if (!scanReal(text, &d)) {
            ZNDStr_Appendf(err, "object %s is not a number", nameOf(object));
            return 1;
        }
    } else {
        ZNDStr_Appendf(err, "object %s is not a number", nameOf(object));
        return 1;
    }
    if (*type == 'f')
        *(float *)address = (float)d;
    else
        *(double *)address = d;
    return 0;
}

} // namespace znobjc
