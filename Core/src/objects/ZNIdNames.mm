// Object identifiers: writing them and reading them back.

#import <Foundation/Foundation.h>

#include <KelCore/ZNClass.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/Bridge/ZNThread.h>

#include "objects/ZNIdPrivate.h"
#include "ZNRuntime.h"

#include <ctype.h>
#include <objc/runtime.h>
#include <string.h>
#include <string>

// Exported by the units that define them; either may be missing or unset.

namespace {
const size_t maxShownText = 50;

bool endsName(char c, bool bracketed) {
    return c == '\0' || isspace((unsigned char)c) || c == '@' ||
           (bracketed && (c == ':' || c == '<' || c == '>'));
}

const char *nameEnd(const char *p, bool bracketed) {
    while (!endsName(*p, bracketed))
        p++;
    return p;
}

Class lookUpNamedClass(const char *begin, const char *end) {
    if (begin == end)
        return Nil;
    return ZNRt_LookUpClass(std::string(begin, end).c_str());
}

// Hex digits at p (at least one); the end of them, or null.
const char *hexAt(const char *p, bool requirePrefix, uintptr_t *value) {
    const char *digits = (p[0] == '0' && p[1] == 'x') ? p + 2 : p;
    if (requirePrefix && digits == p)
        return nullptr;
    const char *end;
    *value = ZNId_ParseHex(p, &end, requirePrefix);
    return end > digits ? end : nullptr;
}

id registeredClass(id cls) {
    znid::enter(cls);
    return cls;
}

// The object named, or ZNID_FAILED; *named is the class an address form
// names (Nil for the other forms).
id parseIdentifier(const char *text, Class *named) {
    *named = Nil;
    if (!text || strcmp(text, "nil") == 0 || strcmp(text, "Nil") == 0)
        return nil;
    uintptr_t address = 0;
    const char *p;
    if (text[0] == '0' && text[1] == 'x') {
        p = hexAt(text, true, &address);
        return p && !*p ? (id)address : ZNID_FAILED;
    }
    if (text[0] == '#') {
        const char *end = nameEnd(text + 1, false);
        Class cls = *end ? Nil : lookUpNamedClass(text + 1, end);
        return cls ? registeredClass((id)object_getClass((id)cls)) : ZNID_FAILED;
    }
    if (text[0] == '<') {
        const char *end = nameEnd(text + 1, true);
        Class cls = lookUpNamedClass(text + 1, end);
        if (!cls)
            return ZNID_FAILED;
        if (end[0] == '>' && !end[1])
            return registeredClass((id)cls);
        if (end[0] == ':' && end[1] == ' ')
            p = end + 2;
        else if (end[0] == ':' || end[0] == '@')
            p = end + 1;
        else
            return ZNID_FAILED;
        p = hexAt(p, true, &address);
        if (!p || p[0] != '>' || p[1])
            return ZNID_FAILED;
        *named = cls;
        return (id)address;
    }
    const char *begin = text[0] == '@' ? text + 1 : text;
    const char *end = nameEnd(begin, false);
    Class cls = lookUpNamedClass(begin, end);
    if (!cls)
        return ZNID_FAILED;
    if (!*end && begin == text)
        return registeredClass((id)cls);
    if (*end != '@')
        return ZNID_FAILED;
    p = hexAt(end + 1, false, &address);
    if (!p || *p)
        return ZNID_FAILED;
    *named = cls;
    return (id)address;
}

bool isKindOfNamed(id object, Class cls) {
    for (Class c = object_getClass(object); c; c = class_getSuperclass(c))
        if (c == cls)
            return true;
    return false;
}

// The address as "0x%lx" writes it, without printf: names are made for
// every row of a long listing, and printf was most of the cost of one.
void appendAddress(ZNDStr *ds, const char *before, id object, const char *after) {
    char buffer[2 + 2 * sizeof(uintptr_t)];
    char *end = buffer + sizeof buffer, *p = end;
    uintptr_t value = (uintptr_t)object;
    do {
        *--p = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value);
    *--p = 'x';
    *--p = '0';
    ZNDStr_Append(ds, before, -1);
    ZNDStr_Append(ds, p, (int)(end - p));
    ZNDStr_Append(ds, after, -1);
}

id badNameException() {
    if (ZNVantorDoesNotRecognizeException)
        return ZNVantorDoesNotRecognizeException;
    return ZNKelSysException;
}
} // namespace

extern "C" void ZNId_AppendName(id object, ZNDStr *ds) {
    if (!ds)
        return;
    if (!object) {
        ZNDStr_Append(ds, "nil", -1);
        return;
    }
    if (const char *reason = ZNId_Check(object)) {
        appendAddress(ds, "<BAD ", object, ": ");
        ZNDStr_VAppend(ds, reason, ">", (char *)nullptr);
        return;
    }
    Class cls = object_getClass(object);
    if (cls && class_isMetaClass(cls)) {
        Class self = (Class)object;
        if (class_isMetaClass(self))
            ZNDStr_Append(ds, "#", 1);
        ZNDStr_Append(ds, class_getName(self), -1);
        return;
    }
    ZNDStr_VAppend(ds, "<", ZNClass_ShownName(cls), (char *)nullptr);
    appendAddress(ds, ":", object, ">");
}

extern "C" const char *ZNId_Name(id object) {
    thread_local ZNDStrHolder buffer;
    ZNDStr_SetLength(buffer.get(), 0);
    ZNId_AppendName(object, buffer.get());
    return buffer.c_str();
}

extern "C" id ZNId_ToString(id object) {
    ZNDStrHolder text;
    ZNId_AppendName(object, &text);
    return [NSString stringWithUTF8String:text.c_str()];
}

extern "C" uintptr_t ZNId_ParseHex(const char *text, const char **end, int requirePrefix) {
    const char *p = text;
    uintptr_t value = 0;
    if (p && p[0] == '0' && p[1] == 'x')
        p += 2;
    else if (!p || requirePrefix)
        p = nullptr;
    if (p) {
        for (int digits = 0; digits < 16 && isxdigit((unsigned char)*p); digits++, p++) {
            int c = tolower((unsigned char)*p);
            value = value * 16 + (uintptr_t)(c <= '9' ? c - '0' : c - 'a' + 10);
        }
    }
    if (end)
        *end = p ? p : text;
    return value;
}

extern "C" id ZNId_ParseName(const char *text) {
    Class named;
    return parseIdentifier(text, &named);
}

extern "C" id ZNId_Parse(const char *text) {
    id object = ZNId_ParseName(text);
    if (object == ZNID_FAILED)
        ZNRaise(NSInvalidArgumentException, nullptr, @"bad object name \"%s\"", text);
    return object;
}

extern "C" id ZNId_ParseRegistered(const char *text, ZNDStr *err) {
    Class named;
    id object = parseIdentifier(text, &named);
    ZNDStrHolder scratch;
    if (!err)
        err = scratch.get();
    if (object == ZNID_FAILED) {
        size_t length = strlen(text);
        size_t shown = length > maxShownText ? maxShownText : length;
        while (shown > 0 && shown < length && ((unsigned char)text[shown] & 0xC0) == 0x80)
            shown--; // never split a UTF-8 sequence
        ZNDStr_Append(err, "bad object name \"", -1);
        ZNDStr_Append(err, text, (int)shown);
        ZNDStr_VAppend(err, length > maxShownText ? "..." : "", "\"", (char *)nullptr);
        return ZNID_FAILED;
    }
    if (!ZNId_Lookup(object)) {
        appendAddress(err, "object ", object, " is not registered");
        return ZNID_FAILED;
    }
    if (named && object && !isKindOfNamed(object, named)) {
        ZNId_AppendName(object, err);
        ZNDStr_VAppend(err, " is not a kind of ", class_getName(named), (char *)nullptr);
        return ZNID_FAILED;
    }
    return object;
}

extern "C" void ZNId_RaiseDoesNotRespond(id object, SEL selector) {
    ZNThreadState *record = ZNThread_State();
    ZNDStrHolder fallback;
    ZNDStr *text = record ? &record->scratch : fallback.get();
    ZNDStr_SetLength(text, 0);
    ZNId_AppendName(object, text);
    ZNDStr_VAppend(text, " does not respond to ", selector ? sel_getName(selector) : "(null)",
                   (char *)nullptr);
    ZNRaise(badNameException(), text, @"%s", text->string);
}
