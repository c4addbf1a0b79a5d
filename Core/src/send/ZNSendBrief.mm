// Brief methods: the cached sends during which the sending language may
// keep a lock of its own (Python's GIL) instead of giving it up around the
// call.  A method is brief when
// - its selector is one of the value methods listed below, which never
//   block, wait for another thread, run a run loop or reach another
//   process;
// - the implementation found is the platform's own compiled code (the
//   runtime's or Foundation's), never a script method's closure;
// - the receiver's class chain holds no proxy, no compiled method outside
//   the platform in a class that is not the platform's, and script methods
//   of no language but the sender's: what the platform's method sends to
//   its receiver runs on this thread, and a script method of the sender's
//   language takes the language's lock again there;
// - for the comparing methods, the receiver is a value (no container, whose
//   elements may be anything) and the argument meets the same rule;
// - for a look-up, the argument meets that rule and no language but the
//   sender's has script methods, since the stored keys compared run their
//   own methods.
// The decision is made when an entry is filled and again after script
// methods were entered or removed anywhere.

#import <Foundation/Foundation.h>

#include <KelCore/Bridge/ZNSend.h>

#include "send/ZNFfi.h"
#include "methods/ZNMethodPrivate.h"
#include "ZNRuntime.h"
#include "send/ZNSendCachePrivate.h"

#include <objc/runtime.h>
#include <stdlib.h>
#include <string.h>

#include <string_view>
#include <unordered_map>

namespace {

enum Kind : unsigned char { kNone = 0, kReads = 1, kCompares = 2, kLooksUp = 3 };

struct Listed {
    const char *name;
    Kind kind;
};

// Methods that read the receiver alone, make a number, compare two values,
// or look a key up.
const Listed kListed[] = {
    {"length", kReads},
    {"count", kReads},
    {"hash", kReads},
    {"characterAtIndex:", kReads},
    {"objectAtIndex:", kReads},
    {"lastObject", kReads},
    {"firstObject", kReads},
    {"boolValue", kReads},
    {"charValue", kReads},
    {"unsignedCharValue", kReads},
    {"shortValue", kReads},
    {"unsignedShortValue", kReads},
    {"intValue", kReads},
    {"unsignedIntValue", kReads},
    {"integerValue", kReads},
    {"unsignedIntegerValue", kReads},
    {"longValue", kReads},
    {"unsignedLongValue", kReads},
    {"longLongValue", kReads},
    {"unsignedLongLongValue", kReads},
    {"floatValue", kReads},
    {"doubleValue", kReads},
    {"numberWithBool:", kReads},
    {"numberWithChar:", kReads},
    {"numberWithUnsignedChar:", kReads},
    {"numberWithShort:", kReads},
    {"numberWithUnsignedShort:", kReads},
    {"numberWithInt:", kReads},
    {"numberWithUnsignedInt:", kReads},
    {"numberWithInteger:", kReads},
    {"numberWithUnsignedInteger:", kReads},
    {"numberWithLong:", kReads},
    {"numberWithUnsignedLong:", kReads},
    {"numberWithLongLong:", kReads},
    {"numberWithUnsignedLongLong:", kReads},
    {"numberWithFloat:", kReads},
    {"numberWithDouble:", kReads},
    {"objectForKey:", kLooksUp},
    {"isEqual:", kCompares},
    {"isEqualToString:", kCompares},
    {"isEqualToNumber:", kCompares},
};

// Asked at every fill of an entry: one hash of the name.
Kind kindOf(SEL selector) {
    static const auto &kinds = *[] {
        auto *map = new std::unordered_map<std::string_view, Kind>;
        for (const Listed &listed : kListed)
            (*map)[listed.name] = listed.kind;
        return map;
    }();
    const char *name = sel_getName(selector);
    auto found = name ? kinds.find(name) : kinds.end();
    return found == kinds.end() ? kNone : found->second;
}

Class lookUp(const char *name) { return ZNRt_LookUpClass(name); }

// Whether a class's objects run only the platform's code and script
// methods of one language (into *lang; null when there are none).
bool chainFits(Class cls, ZNLang **lang) {
    static Class proxy = lookUp("NSProxy");
    *lang = nullptr;
    for (Class c = cls; c; c = class_getSuperclass(c)) {
        if (proxy && (c == proxy || c == object_getClass((id)proxy)))
            return false;
        bool platform = ZNRt_IsPlatformAddress((const void *)c);
        // The platform's classes carry compiled categories of the program
        // and of this system; only script methods matter there.
        if (platform && !ZNMethod_ClassHasRecords(c))
            continue;
        unsigned count = 0;
        Method *methods = class_copyMethodList(c, &count);
        bool fits = true;
        for (unsigned i = 0; i < count && fits; i++) {
            IMP imp = method_getImplementation(methods[i]);
            ZNLang *owner = nullptr;
            if (ZNClosure_Info(imp, &owner, nullptr, nullptr)) {
                fits = !*lang || *lang == owner;
                *lang = owner;
            } else if (!platform && !ZNRt_IsPlatformAddress((const void *)imp)) {
                fits = false;
            }
        }
        free(methods);
        if (!fits)
            return false;
    }
    return true;
}

// Whether objects of the class are values, whose comparison reads the
// two values alone.
bool isValueClass(Class cls) {
    static const Class values[] = {lookUp("NSString"), lookUp("NSValue"), lookUp("NSData"),
                                   lookUp("NSDate")};
    if (class_isMetaClass(cls))
        return false;
    for (Class c = cls; c; c = class_getSuperclass(c))
        for (Class value : values)
            if (value && c == value)
                return true;
    return false;
}

// NSObject's own -isEqual: compares addresses.
bool comparesAddresses(IMP imp) {
    static IMP own =
        class_getMethodImplementation(lookUp("NSObject"), sel_registerName("isEqual:"));
    return imp == own;
}

void decide(ZNSendCacheEntry &entry) {
    entry.briefGeneration = ZNMethod_RecordsGeneration();
    entry.brief = kNone;
    entry.briefLang = nullptr;
    entry.briefArgClass = Nil;
    entry.briefOthersLang = nullptr;
    Kind kind = kindOf(entry.selector);
    IMP imp = entry.desc.imp;
    if (kind == kNone || !imp || entry.desc.synthesized ||
        !ZNRt_IsPlatformAddress((const void *)imp) ||
        ZNClosure_Info(imp, nullptr, nullptr, nullptr))
        return;
    if (kind == kCompares && !comparesAddresses(imp) && !isValueClass(entry.cls))
        return;
    ZNLang *lang = nullptr;
    if (!chainFits(entry.cls, &lang))
        return;
    entry.brief = comparesAddresses(imp) ? kReads : kind;
    entry.briefLang = lang;
}

} // namespace

void znsend::decideBrief(ZNSendCacheEntry &entry) { decide(entry); }

bool znsend::keepsLock(ZNSendCacheEntry *entry, ZNLang *lang, const ZNFfiSig *sig, void **args) {
    if (entry->briefGeneration != ZNMethod_RecordsGeneration())
        decide(*entry);
    if (!entry->brief || (entry->briefLang && entry->briefLang != lang))
        return false;
    if (entry->brief == kReads)
        return true;
    // A look-up compares the stored keys with the argument through their
    // own methods: of no other language's scripts.
    if (entry->brief == kLooksUp && entry->briefOthersLang != lang) {
        if (ZNMethod_OthersHaveRecords(lang))
            return false;
        entry->briefOthersLang = lang;
    }
    const char *type = sig->argCount >= 3 ? sig->argEncodings[2] : "";
    type += strspn(type, "rnNoORV");
    if (*type != '@')
        return false;
    id other = *static_cast<id *>(args[2]);
    if (!other)
        return true;
    Class cls = object_getClass(other);
    if (cls != entry->briefArgClass) {
        ZNLang *owner = nullptr;
        if (!chainFits(cls, &owner))
            return false;
        entry->briefArgClass = cls;
        entry->briefArgLang = owner;
    }
    return !entry->briefArgLang || entry->briefArgLang == lang;
}
