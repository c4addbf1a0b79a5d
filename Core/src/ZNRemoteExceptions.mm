// Exceptions that leave the process over a connection go as plain
// NSExceptions: GNUstep's decoder ends the receiving process when it meets
// an object of a class that process lacks, and exception subclasses are
// seldom shared between programs.
#import <Foundation/Foundation.h>

#include "ZNRemote.h"

#include <objc/runtime.h>

#include <mutex>

namespace {

typedef id (*ReplacementFunction)(id, SEL, id);
ReplacementFunction originalReplacement = nullptr;

id plainReplacement(id self, SEL cmd, id coder) {
    if (object_getClass(self) != [NSException class]) {
        NSException *e = (NSException *)self;
        self = [NSException exceptionWithName:[e name] reason:[e reason] userInfo:[e userInfo]];
    }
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
        // Only NSException's own method changes, never an inherited one.
        if (method == class_getInstanceMethod([NSObject class], selector))
            class_addMethod([NSException class], selector, (IMP)plainReplacement,
                            method_getTypeEncoding(method));
        else
            method_setImplementation(method, (IMP)plainReplacement);
    });
}
