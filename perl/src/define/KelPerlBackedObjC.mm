// Perl packages bound to Objective-C classes, the Foundation side: which
// class stands for which package record, the counterparts of its instances
// (from the object-to-counterpart table, used only on the thread of the
// record's interpreter), and the fixed rows every bound class gets (key
// lists and forwarding to Perl).
#import <Foundation/Foundation.h>
#import <KelPerl/ZNPerlClass.h>
#import <KelPerl/ZNPerlObject.h>
#import <KelPerl/ZNPerlSV.h>

#include "define/KelPerlBacked.h"
#include "interp/KelPerlEmbed.h"
#include "define/KelPerlSelNames.h"
#include "objects/KelPerlSVRefs.h"

#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNMaps.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNObjC.h>
#import <KelCore/ZNNil.h>

#include <mutex>
#include <pthread.h>
#include <unordered_map>

@interface ZNPerlSV (KelPerlBackedPrivate)
- (void *)_liveInterp;
@end

namespace {

NSString *const kErrorName = @"KelPerlError";

struct Binding {
    ZNPerlClass *record; // retained
    std::string package;
    void *interp;
    pthread_t thread; // the thread that bound it, which runs the interpreter
};

std::mutex sLock;
std::unordered_map<Class, Binding> *sBindings;

template <class F> IMP asImp(F function) {
    return reinterpret_cast<IMP>(reinterpret_cast<void (*)(void)>(function));
}

bool findBinding(Class cls, Binding *out) {
    std::lock_guard<std::mutex> hold(sLock);
    if (!sBindings)
        return false;
    auto found = sBindings->find(cls);
    if (found == sBindings->end())
        return false;
    *out = found->second;
    return true;
}

bool runsHere(const Binding &binding) {
    void *running = KelPerlSV_RunningInterp();
    if (!KelPerlSV_InterpIsLive(binding.interp))
        return false;
    return running == binding.interp || (!running && pthread_equal(pthread_self(), binding.thread));
}

[[noreturn]] void raiseNoPerlObject(id self, SEL selector) {
    [NSException raise:kErrorName
                format:@"cannot execute -[%@ %s]: no perl object", ZNId_ToString(self),
                       sel_getName(selector)];
    __builtin_unreachable();
}

// The receiver's counterpart value and its interpreter, or raises.
void *needCounterpart(id self, SEL selector, Binding *binding) {
    void *sv = KelPerlBacked_CounterpartSV(self);
    Class cls = object_getClass(self);
    while (cls && !findBinding(cls, binding))
        cls = class_getSuperclass(cls);
    if (!sv || !cls)
        raiseNoPerlObject(self, selector);
    return sv;
}

template <class F> F fromImp(IMP imp) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(imp));
}

// NSObject's own answers.
BOOL (*nsRespondsImp())(id, SEL, SEL) {
    return fromImp<BOOL (*)(id, SEL, SEL)>(
        class_getMethodImplementation([NSObject class], @selector(respondsToSelector:)));
}

id (*nsSignatureImp())(id, SEL, SEL) {
    return fromImp<id (*)(id, SEL, SEL)>(
        class_getMethodImplementation([NSObject class], @selector(methodSignatureForSelector:)));
}

std::string subFor(const Binding &binding, void *sv, SEL selector) {
    KelPerlInInterp in(binding.interp);
    return KelPerlBacked_SubFor(sv, sel_getName(selector));
}

NSMethodSignature *objectSignature(SEL selector) {
    const char *name = sel_getName(selector);
    std::string types = "@@:";
    for (const char *c = name; *c; c++)
        if (*c == ':')
            types += '@';
    return [NSMethodSignature signatureWithObjCTypes:types.c_str()];
}

/* ---- The fixed rows ---- */

// Accessors of @IVARS: the counterpart's instance variables, read and
// stored as its flags (raw, traces) say.
ZNPerlObject *counterpartObject(id self, SEL selector) {
    if (!KelPerlBacked_CounterpartSV(self))
        raiseNoPerlObject(self, selector);
    return KelPerl_POGetObject(self);
}

id rowGetIVar(id self, SEL _cmd) {
    return [counterpartObject(self, _cmd) getIVarValue:sel_getName(_cmd)];
}

void rowSetIVar(id self, SEL _cmd, id value) {
    std::string name = KelPerl_IVarForSetter(sel_getName(_cmd));
    [counterpartObject(self, _cmd) setIVar:name.c_str() toValue:value];
}

id rowAllKeys(id self, SEL _cmd) {
    Binding binding;
    void *sv = needCounterpart(self, _cmd, &binding);
    if (NSArray *ivars = [binding.record ivarList])
        return ivars;
    KelPerlInInterp in(binding.interp);
    return KelPerlBacked_Keys(sv);
}

BOOL rowRespondsToSelector(id self, SEL _cmd, SEL selector) {
    if (nsRespondsImp()(self, _cmd, selector))
        return YES;
    Binding binding;
    void *sv = selector ? KelPerlBacked_CounterpartSV(self) : nullptr;
    Class cls = object_getClass(self);
    while (cls && !findBinding(cls, &binding))
        cls = class_getSuperclass(cls);
    // Without a counterpart (another thread) only what the class implements.
    if (!sv || !cls || ![binding.record _obj2plForward])
        return NO;
    return !subFor(binding, sv, selector).empty();
}

id rowMethodSignature(id self, SEL _cmd, SEL selector) {
    if (!selector)
        return nil;
    Binding binding;
    void *sv = KelPerlBacked_CounterpartSV(self);
    Class cls = object_getClass(self);
    while (cls && !findBinding(cls, &binding))
        cls = class_getSuperclass(cls);
    if (!sv || !cls || ![binding.record _obj2plForward] ||
        nsRespondsImp()(self, @selector(respondsToSelector:), selector)) {
        id signature = nsSignatureImp()(self, _cmd, selector);
        if (signature || !sv || !cls || ![binding.record _obj2plForward])
            return signature;
    }
    if (subFor(binding, sv, selector).empty())
        [NSException raise:kErrorName
                    format:@"%@ (%s) instances do not respond to \"%s\"",
                           NSStringFromClass(object_getClass(self)), binding.package.c_str(),
                           sel_getName(selector)];
    return objectSignature(selector);
}

void rowForwardInvocation(id self, SEL _cmd, NSInvocation *invocation) {
    Binding binding;
    void *sv = needCounterpart(self, _cmd, &binding);
    SEL selector = [invocation selector];
    const char *name = sel_getName(selector);
    if (![binding.record _obj2plForward])
        [NSException raise:kErrorName
                    format:@"object %@ does not respond to \"%s\"", ZNId_ToString(self), name];
    NSMethodSignature *signature = [invocation methodSignature];
    if (!signature)
        [NSException raise:kErrorName format:@"no method signature in \"%s\" forward", name];
    const char *returns = [signature methodReturnType];
    while (*returns && strchr("rnNoORV", *returns))
        returns++;
    if (*returns != '@' && *returns != 'v')
        [NSException raise:kErrorName format:@"non-id return in \"%s\" forward", name];
    NSUInteger count = [signature numberOfArguments];
    NSMutableArray *arguments = [NSMutableArray arrayWithCapacity:count];
    for (NSUInteger k = 2; k < count; k++) {
        const char *type = [signature getArgumentTypeAtIndex:k];
        while (*type && strchr("rnNoORV", *type))
            type++;
        if (*type != '@')
            [NSException raise:kErrorName format:@"non-id argument in \"%s\" forward", name];
        id argument = nil;
        [invocation getArgument:&argument atIndex:static_cast<NSInteger>(k)];
        [arguments addObject:argument ? argument : [ZNNil sharedNil]];
    }
    std::string sub = subFor(binding, sv, selector);
    if (sub.empty())
        [NSException raise:kErrorName format:@"unknown method \"%s\" in forward", name];
    id result = nil;
    int failed = 0;
    ZNDStrHolder err;
    {
        KelPerlInInterp in(binding.interp);
        result = KelPerlBacked_Call(sv, sub.c_str(), arguments, err.get(), &failed);
    }
    if (failed)
        [NSException raise:@"Perl Error" format:@"%s", err.c_str() ? err.c_str() : ""];
    ZNSelMap_Add(selector);
    if (*returns == '@')
        [invocation setReturnValue:&result];
}

struct Row {
    const char *selector;
    const char *types;
    IMP imp;
};

const Row kRows[] = {
    {"_allKeys", "@@:", asImp(rowAllKeys)},
    {"persistentKeys", "@@:", asImp(rowAllKeys)},
    {"respondsToSelector:", "C@::", asImp(rowRespondsToSelector)},
    {"methodSignatureForSelector:", "@@::", asImp(rowMethodSignature)},
    {"forwardInvocation:", "v@:@", asImp(rowForwardInvocation)},
};

} // namespace

id KelPerlBacked_Record(const char *package, ZNDStr *err) {
    ZNPerlClass *record = nil;
    id raised = ZNGuard([&] {
        record = [[[ZNPerlClass alloc] initInInterp:nil
                                          stashName:[NSString stringWithUTF8String:package]]
            autorelease];
    });
    if (raised) {
        ZNDStr_Appendf(err, "%s", [[raised reason] UTF8String]);
        return nil;
    }
    return record;
}

void KelPerlBacked_Bind(Class cls, id record) {
    [record setCounterpartObject:cls];
    std::lock_guard<std::mutex> hold(sLock);
    if (!sBindings)
        sBindings = new std::unordered_map<Class, Binding>;
    if (sBindings->count(cls))
        return;
    (*sBindings)[cls] = Binding{[record retain],
                                [[record stashName] UTF8String],
                                KelPerlSV_RunningInterp(),
                                pthread_self()};
}

id KelPerlBacked_RecordOfClass(Class cls) {
    Binding binding;
    return findBinding(cls, &binding) ? binding.record : nil;
}

Class KelPerlBacked_BoundAncestor(Class cls) {
    Binding binding;
    for (; cls; cls = class_getSuperclass(cls))
        if (findBinding(cls, &binding))
            return cls;
    return Nil;
}

id KelPerlBacked_RecordList(id record, bool methods) {
    return methods ? [record methodList] : [record ivarList];
}

std::vector<std::string> KelPerlBacked_Strings(id array) {
    std::vector<std::string> strings;
    if (![array isKindOfClass:[NSArray class]])
        return strings;
    for (NSUInteger k = 0; k < [array count]; k++)
        if (id item = [array objectAtIndex:k]; [item isKindOfClass:[NSString class]])
            strings.push_back([item UTF8String]);
    return strings;
}

bool KelPerlBacked_IsList(id value) { return [value isKindOfClass:[NSArray class]]; }

void KelPerlBacked_SetObj2plForward(id record, bool on) { [record _setObj2plForward:on]; }

bool KelPerlBacked_Pl2objForward(id record) { return [record _pl2objForward]; }

ZNCategoryRecord *KelPerlBacked_NewRows(Class cls, ZNDStr *err) {
    ZNCategoryRecord *category = ZNCategory_New(cls, "KelPerlBacked", ZNLang_ObjC, ZNLang_ObjC);
    if (!category)
        ZNDStr_Append(err, "cannot create category", -1);
    return category;
}

namespace {

bool addRow(ZNCategoryRecord *category, const char *selector, const char *prototype, IMP imp,
            ZNDStr *err) {
    const char *types = ZNSig_FromPrototype(prototype, err);
    return types && !ZNCategory_AddMethod(category, sel_registerName(selector), types,
                                          reinterpret_cast<void *>(imp), "", nullptr, 0, err);
}

} // namespace

bool KelPerlBacked_AddAccessor(ZNCategoryRecord *category, const char *selector, bool setter,
                               ZNDStr *err) {
    return setter ? addRow(category, selector, "v@:@", asImp(rowSetIVar), err)
                  : addRow(category, selector, "@@:", asImp(rowGetIVar), err);
}

bool KelPerlBacked_AddFixedRows(ZNCategoryRecord *category, ZNDStr *err) {
    for (const Row &row : kRows)
        if (!addRow(category, row.selector, row.types, row.imp, err))
            return false;
    return true;
}

void *KelPerlBacked_CounterpartSV(id object) {
    if (!object)
        return nullptr;
    // Perl runs only on the thread of the record's interpreter.
    Binding binding;
    Class cls = object_getClass(object);
    while (cls && !findBinding(cls, &binding))
        cls = class_getSuperclass(cls);
    if (!cls || !runsHere(binding))
        return nullptr;
    id counterpart = KelPerl_POGetObject(object);
    if (![counterpart isKindOfClass:[ZNPerlSV class]] ||
        ZNGuard([&] { (void)[counterpart _liveInterp]; }))
        return nullptr;
    return [counterpart perlSValue];
}
