// Selector names: checking them, counting their arguments, finding a
// method for a selector in any class.

#import <Foundation/Foundation.h>

#include "methods/ZNMethodPrivate.h"

#include <string.h>

#include <vector>

namespace {
bool isSelectorLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isSelectorDigit(char c) { return c >= '0' && c <= '9'; }

Method ownMethod(Class cls, SEL selector) {
    for (ZNRtMethodList *list = ZNRt_MethodLists(cls); list; list = ZNRt_NextMethodList(list))
        if (Method entry = ZNRt_MethodListFind(list, selector, nullptr))
            return entry;
    return nullptr;
}
} // namespace

extern "C" int ZNSel_CheckName(const char *text) {
    if (!text || !*text)
        return -1;
    if (strcmp(text, "@") == 0)
        return 0;
    int colons = 0;
    for (const char *p = text; *p; p++) {
        if (*p == ':')
            colons++;
        else if (!isSelectorLetter(*p) && !(isSelectorDigit(*p) && p != text))
            return -1;
    }
    return colons && text[strlen(text) - 1] != ':' ? -1 : colons;
}

extern "C" int ZNSel_ArgCount(SEL selector) {
    int colons = 0;
    for (const char *p = selector ? sel_getName(selector) : ""; *p; p++)
        colons += *p == ':';
    return colons;
}

extern "C" SEL ZNSel_Known(const char *name) { return ZNRt_KnownSelector(name); }

extern "C" Method ZNSel_AnyMethod(SEL selector) {
    if (!selector)
        return nullptr;
    int count = objc_getClassList(nullptr, 0);
    // Words, not Class: g++ cannot instantiate containers of Objective-C types.
    std::vector<void *> classes((size_t)count);
    count = objc_getClassList(reinterpret_cast<Class *>(classes.data()), count);
    for (int i = 0; i < count; i++) {
        Class cls = (Class)classes[(size_t)i];
        if (Method method = ownMethod(cls, selector))
            return method;
        if (Method method = ownMethod(object_getClass((id)cls), selector))
            return method;
    }
    return nullptr;
}
