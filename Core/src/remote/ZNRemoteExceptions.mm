// Exceptions that leave the process over a connection go as plain
// NSExceptions: GNUstep's decoder ends the receiving process when it meets
// an object of a class that process lacks, and exception subclasses are
// seldom shared between programs.  What is copied along with an exception
// is copied whole, so values of its user information other than property
// lists go as proxies.
#import <Foundation/Foundation.h>

#include "remote/ZNRemote.h"
#include "ZNRuntimeMethods.h"

#include <KelCore/ZNId.h>

#include <objc/runtime.h>

#include <mutex>

namespace {

typedef id (*ReplacementFunction)(id, SEL, id);
ReplacementFunction originalReplacement = nullptr;

bool isPropertyList(id value) {
    // Asked of the runtime: a proxy among the values answers no message here.
    if (ZNId_IsKindOf(value, [NSString class]) || ZNId_IsKindOf(value, [NSNumber class]) ||
        ZNId_IsKindOf(value, [NSData class]) || ZNId_IsKindOf(value, [NSDate class]))
        return true;
    if (ZNId_IsKindOf(value, [NSArray class])) {
        NSArray *array = value;
        for (NSUInteger i = 0; i < [array count]; i++)
            if (!isPropertyList([array objectAtIndex:i]))
                return false;
        return true;
    }
    if (ZNId_IsKindOf(value, [NSDictionary class])) {
        NSDictionary *dictionary = value;
        NSEnumerator *keys = [dictionary keyEnumerator];
        for (id key; (key = [keys nextObject]);)
            if (!isPropertyList(key) || !isPropertyList([dictionary objectForKey:key]))
                return false;
        return true;
    }
    return false;
}

NSDictionary *sendableInfo(NSDictionary *info, NSConnection *connection) {
    if (!ZNId_IsKindOf(info, [NSDictionary class]) || isPropertyList(info) || !connection)
        return info;
    NSMutableDictionary *sendable = [NSMutableDictionary dictionaryWithCapacity:[info count]];
    NSEnumerator *keys = [info keyEnumerator];
    for (id key; (key = [keys nextObject]);) {
        id value = [info objectForKey:key];
        if (!isPropertyList(key))
            continue;
        if (!isPropertyList(value) && !ZNRemote_IsDistantObject(value))
            value = [NSDistantObject proxyWithLocal:value connection:connection];
        [sendable setObject:value forKey:key];
    }
    return sendable;
}

id plainReplacement(id self, SEL cmd, id coder) {
    NSException *e = (NSException *)self;
    NSDictionary *info = [e userInfo];
    NSDictionary *sendable = sendableInfo(
        info, [coder respondsToSelector:@selector(connection)] ? [coder connection] : nil);
    if (object_getClass(self) != [NSException class] || sendable != info)
        self = [NSException exceptionWithName:[e name] reason:[e reason] userInfo:sendable];
    return originalReplacement(self, cmd, coder);
}

} // namespace

void ZNRemote_PlainExceptionsOverConnections(void) {
    static std::once_flag once;
    std::call_once(once, [] {
        SEL selector = @selector(replacementObjectForPortCoder:);
        Method method = class_getInstanceMethod([NSException class], selector);
        if (!method)
            return;
        originalReplacement = (ReplacementFunction)method_getImplementation(method);
        // Only NSException's own method changes, never an inherited one;
        // other threads may be sending to exceptions meanwhile.
        if (method == class_getInstanceMethod([NSObject class], selector))
            ZNRt_AddMethod([NSException class], selector, (IMP)plainReplacement,
                           method_getTypeEncoding(method));
        else
            ZNRt_SetMethodImp([NSException class], method, (IMP)plainReplacement);
    });
}
