// Instance variables read and written by name, through the "ObjC" language
// table, and the accessor method implementations built on them.
#import <Foundation/Foundation.h>

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNObjC.h>
#include <KelCore/ZNType.h>
#include <KelCore/ZNVars.h>

#include "vars/ZNVarsPrivate.h"

#include <ctype.h>
#include <objc/runtime.h>
#include <string.h>

namespace {

const char *cName(id name) { return name ? [[(NSObject *)name description] UTF8String] : nullptr; }

// The C name of `name`, raising "illegal ivar %@" when it has none.
const char *requireName(id name) {
    const char *c = cName(name);
    if (!c)
        ZNRaise(NSInvalidArgumentException, nullptr, @"illegal ivar %@", name);
    return c;
}

// Finds the ivar or raises "%@ has no instance variable %@".
ZNIvarInfo requireIvar(id object, id name, const char *c) {
    ZNIvarInfo info;
    if (!ZNIvar_FindInObject(object, c, 0, &info))
        ZNRaise(NSInvalidArgumentException, nullptr, @"%@ has no instance variable %@", object,
                name);
    return info;
}

NSString *selectorName(SEL selector) {
    return [NSString stringWithUTF8String:sel_getName(selector)];
}

} // namespace

namespace znvars {

std::string setterVariable(SEL selector) {
    const char *s = selector ? sel_getName(selector) : "";
    const char *colon = strchr(s, ':');
    if (strncmp(s, "set", 3) != 0 || !colon)
        ZNRaise(NSInvalidArgumentException, nullptr, @"bad set method %s", s);
    std::string name(s + 3, colon);
    if (!name.empty())
        name[0] = (char)tolower((unsigned char)name[0]);
    return name;
}

} // namespace znvars

extern "C" id ZNIvar_Names(id object) {
    if (!object)
        return nil;
    NSMutableArray *names = [NSMutableArray array];
    ZNIvar_Enumerate(
        names, nullptr, object, object_getClass(object), YES,
        [](void *context, void *, id, Class, int index, Ivar ivar, void *) {
            const char *name = index >= 0 ? ivar_getName(ivar) : nullptr;
            if (name)
                [(NSMutableArray *)context addObject:[NSString stringWithUTF8String:name]];
            return 0;
        },
        nullptr);
    return names;
}

extern "C" BOOL ZNIvar_Has(id object, SEL, id name) {
    if (!object)
        return NO;
    ZNIvarInfo info;
    return ZNIvar_FindInObject(object, requireName(name), 0, &info);
}

extern "C" id ZNIvar_Get(id object, SEL, id name) {
    if (!object)
        ZNRaise(NSInvalidArgumentException, nullptr, @"cannot access ivar of nil object");
    ZNIvarInfo info = requireIvar(object, name, requireName(name));
    ZNDStrHolder err;
    id value = nil;
    if (ZNCValue_Fetch(&err, ZNLang_ObjC, &value, (char *)object + info.offset, info.type,
                       (unsigned long)info.bit))
        ZNRaise(NSGenericException, &err, @"error accesing ivar %@ of %@ --- %s", name, object,
                err.c_str());
    return value;
}

extern "C" void ZNIvar_Set(id object, SEL, id value, id name) {
    if (!object)
        ZNRaise(NSInvalidArgumentException, nullptr, @"cannot set ivar of nil object");
    const char *c = requireName(name);
    if (class_isMetaClass(object_getClass(object)))
        ZNRaise(NSInvalidArgumentException, nullptr, @"refusing to modify class variable");
    ZNIvarInfo info = requireIvar(object, name, c);
    ZNDStrHolder err;
    if (ZNCValue_Store(&err, ZNLang_ObjC, value, (char *)object + info.offset, info.type,
                       (unsigned long)info.bit | ZNCONV_OWNED | ZNCONV_CYCLIC_POOL))
        ZNRaise(NSGenericException, &err, @"error setting ivar %@ of %@ --- %s", name, object,
                err.c_str());
}

extern "C" id ZNIvar_GetterImp(id self, SEL selector) {
    return ZNIvar_Get(self, selector, selectorName(selector));
}

extern "C" void ZNIvar_SetterImp(id self, SEL selector, id value) {
    std::string name = znvars::setterVariable(selector);
    ZNIvar_Set(self, selector, value, [NSString stringWithUTF8String:name.c_str()]);
}
