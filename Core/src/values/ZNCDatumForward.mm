// Class messages of ZNCDatum named like registered C functions: the
// selector gives the function's name and argument count.
#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNCDatum.h>
#include <KelCore/ZNCFun.h>

#include "values/ZNCDatumPrivate.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

// The function name and argument count a selector stands for: colons
// dropped, the "_" of each "_:" after a colon and a "_" just before the
// first colon dropped; one argument per colon.
std::string functionName(const char *selector, int *count) {
    std::string name;
    int colons = 0;
    for (const char *p = selector; *p; p++) {
        if (*p == ':') {
            colons++;
            continue;
        }
        bool placeholder = *p == '_' && p[1] == ':' && (colons == 0 || p[-1] == ':');
        if (placeholder)
            continue;
        name += *p;
    }
    *count = colons;
    return name;
}

struct Answer {
    std::string selector;
    unsigned char trust = 0;
    int generation = -1;
    ZNCFunEntry *entry = nullptr;
    int count = 0;
};

std::mutex cacheLock;
Answer &cache = *new Answer;

} // namespace

// The entry a selector maps to (looked up without resolving), or null.
// The last answer is kept, keyed by the option and the registry's generation.
static ZNCFunEntry *CFun4Selector(SEL selector, int *outCount) {
    const char *text = selector ? sel_getName(selector) : nullptr;
    if (!text)
        return nullptr;
    {
        std::lock_guard<std::mutex> guard(cacheLock);
        if (cache.selector == text && cache.trust == ZNOpt_TrustVarargFunctions &&
            cache.generation == ZNCFun_Generation) {
            *outCount = cache.count;
            return cache.entry;
        }
    }
    int count = 0;
    std::string name = functionName(text, &count);
    int generation = ZNCFun_Generation;
    ZNCFunEntry *entry = name.empty() ? nullptr : ZNCFun_Lookup(name.c_str(), 0, nullptr);
    if (entry && count == 1 && ZNOpt_TrustVarargFunctions && entry->kind == ZNCFUN_FUNCTION &&
        !ZNCFun_ParseType(entry, nullptr) && entry->parsedType)
        count = ZNType_CountTypes(entry->parsedType) - 1;
    // A miss is not kept: a name may be defined without the generation growing.
    if (!entry)
        return nullptr;
    std::lock_guard<std::mutex> guard(cacheLock);
    cache.selector = text;
    cache.trust = ZNOpt_TrustVarargFunctions;
    cache.generation = generation;
    cache.entry = entry;
    cache.count = count;
    *outCount = count;
    return entry;
}

@implementation ZNCDatum (ZNCFunMessages)

+ (BOOL)respondsToSelector:(SEL)selector {
    if (selector && class_respondsToSelector(object_getClass(self), selector))
        return YES;
    int count = 0;
    return CFun4Selector(selector, &count) != nullptr;
}

+ (NSMethodSignature *)methodSignatureForSelector:(SEL)selector {
    if (selector && class_respondsToSelector(object_getClass(self), selector))
        return [super methodSignatureForSelector:selector];
    int count = 0;
    if (!CFun4Selector(selector, &count))
        return nil;
    std::string types = "@@:";
    types.append((size_t)(count > 0 ? count : 0), '@');
    return [NSMethodSignature signatureWithObjCTypes:types.c_str()];
}

+ (void)forwardInvocation:(NSInvocation *)invocation {
    int count = 0;
    ZNCFunEntry *entry = CFun4Selector([invocation selector], &count);
    if (!entry) {
        [self doesNotRecognizeSelector:[invocation selector]];
        return;
    }
    NSMethodSignature *signature = [invocation methodSignature];
    std::vector<id> arguments((size_t)count + 1, nil);
    for (int i = 0; i < count && (NSUInteger)(i + 2) < [signature numberOfArguments]; i++) {
        ZNAssert(*[signature getArgumentTypeAtIndex:(NSUInteger)(i + 2)] == '@');
        [invocation getArgument:&arguments[(size_t)i] atIndex:i + 2];
    }
    ZNAssert(*[signature methodReturnType] == '@');
    id result = [[self cdatumWithName:[NSString stringWithUTF8String:entry->name]]
        _callWithCount:count
                values:arguments.data()];
    [invocation setReturnValue:&result];
}

@end
