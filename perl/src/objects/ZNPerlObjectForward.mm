// ZNPerlObject: Objective-C messages it does not implement call the sub of
// the selector's underscore form (setTitle_forState_) when the package has
// that method, else of its camel form (setTitleForState).  The signature
// is the selector's own types when it has them, else all objects; values
// of other types go through the Perl language table's converters.
#import <KelPerl/ZNPerlObject.h>

#import <Foundation/Foundation.h>

#include "interp/KelPerlEmbed.h"
#include "objects/KelPerlSVRefs.h"
#include "define/KelPerlSelNames.h"

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNException.h>
#include <KelPerl/KelPerl.h>
#include <KelCore/ZNMaps.h>
#include <KelCore/ZNNil.h>

#include <mutex>
#include <string>
#include <vector>

@interface ZNPerlObject (KelPerlForwardPrivate)
- (void *)_callInterp;
@end

namespace {

int colonCount(const char *name) {
    int count = 0;
    for (const char *c = name; *c; c++)
        count += *c == ':';
    return count;
}

const char *skipQualifiers(const char *type) {
    while (*type && strchr("rnNoORV", *type))
        type++;
    return type;
}

// Signatures by their types, made once: making one formats every offset.
NSMethodSignature *signatureOf(const char *types) {
    static std::mutex lock;
    static NSMutableDictionary *made;
    NSString *key = [NSString stringWithUTF8String:types];
    std::lock_guard<std::mutex> hold(lock);
    if (!made)
        made = [[NSMutableDictionary alloc] init];
    NSMethodSignature *signature = [made objectForKey:key];
    if (!signature) {
        signature = [NSMethodSignature signatureWithObjCTypes:types];
        if (signature)
            [made setObject:signature forKey:key];
    }
    return signature;
}

// The sub that serves the selector, or "" (raises when Perl cannot be asked).
std::string subFor(ZNPerlObject *object, SEL selector) {
    const char *name = sel_getName(selector);
    std::string underscore = KelPerl_SEL2pl0(name);
    if ([object isInstanceMethod:underscore.c_str()])
        return underscore;
    std::string camel = KelPerl_SEL2pl(name);
    if (camel != underscore && [object isInstanceMethod:camel.c_str()])
        return camel;
    return std::string();
}

} // namespace

@implementation ZNPerlObject (Forwarding)

- (BOOL)respondsToSelector:(SEL)selector {
    if (!selector)
        return NO;
    if ([super respondsToSelector:selector])
        return YES;
    BOOL found = NO;
    // A Perl that cannot be asked here answers no.
    (void)ZNGuard([&] { found = !subFor(self, selector).empty(); });
    return found;
}

- (NSMethodSignature *)methodSignatureForSelector:(SEL)selector {
    NSMethodSignature *own = [super methodSignatureForSelector:selector];
    if (own || !selector || ![self respondsToSelector:selector])
        return own;
    const char *typed = sel_getTypeEncoding(selector);
    if (typed && *typed)
        return signatureOf(typed);
    std::string types = "@@:";
    types.append(static_cast<size_t>(colonCount(sel_getName(selector))), '@');
    return signatureOf(types.c_str());
}

- (void)forwardInvocation:(NSInvocation *)invocation {
    SEL selector = [invocation selector];
    const char *name = sel_getName(selector);
    std::string sub = subFor(self, selector);
    if (sub.empty()) {
        [super forwardInvocation:invocation];
        return;
    }
    NSMethodSignature *signature = [invocation methodSignature];
    if (!signature)
        [NSException raise:@"Perl Error" format:@"no method signature in \"%s\" forward", name];
    const char *returnType = skipQualifiers([signature methodReturnType]);
    KelPerlInInterp in([self _callInterp]);
    NSUInteger count = [signature numberOfArguments];
    NSMutableArray *args = [NSMutableArray arrayWithCapacity:count];
    for (NSUInteger k = 2; k < count; k++) {
        const char *type = [signature getArgumentTypeAtIndex:k];
        if (*skipQualifiers(type) == '@') {
            id argument = nil;
            [invocation getArgument:&argument atIndex:static_cast<NSInteger>(k)];
            [args addObject:argument ? argument : ZNNilObject];
            continue;
        }
        // Another type: its Perl value, carried as a value object.
        NSUInteger size = 0;
        NSGetSizeAndAlignment(type, &size, nullptr);
        std::vector<char> buffer(size > 0 ? size : 1);
        [invocation getArgument:buffer.data() atIndex:static_cast<NSInteger>(k)];
        ZNDStrHolder err;
        struct sv *value = nullptr;
        if (ZNCValue_Fetch(err.get(), ZNLang_KelPerl, &value, buffer.data(), type, 0) || !value)
            [NSException raise:@"Perl Error"
                        format:@"argument %lu in \"%s\" forward: %s", (unsigned long)(k - 1), name,
                               err.c_str()];
        [args addObject:[ZNPerlSV valueWithPerlSValue:value]];
        KelPerlSV_Dec(value);
    }
    id result = [self invokeMethod:sub.c_str() withArgs:args listContext:NO];
    ZNSelMap_Add(selector);
    if (*returnType == 'v')
        return;
    if (*returnType == '@') {
        [invocation setReturnValue:&result];
        return;
    }
    ZNDStrHolder err;
    struct sv *value = KelPerl_NewConvertedSV(result, err.get());
    std::vector<char> buffer([signature methodReturnLength] + 16);
    int failed = !value || ZNCValue_Store(err.get(), ZNLang_KelPerl, value, buffer.data(),
                                          [signature methodReturnType], 0);
    if (value)
        KelPerlSV_Dec(value);
    if (failed)
        [NSException raise:@"Perl Error" format:@"result of \"%s\" forward: %s", name, err.c_str()];
    [invocation setReturnValue:buffer.data()];
}

@end
