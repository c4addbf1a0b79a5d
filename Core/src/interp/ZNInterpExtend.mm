// Evaluating code with the script variable self bound to an object; the
// previous value of self comes back afterwards, also when the code raised.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#import <KelCore/ZNInterp.h>

namespace {
NSString *const selfKey = @"self";

const char *exceptionNameOf(id exception) {
    if ([exception isKindOfClass:[NSException class]])
        return [[(NSException *)exception name] UTF8String];
    return [[[exception class] description] UTF8String];
}

const char *reasonOf(id exception) {
    if ([exception isKindOfClass:[NSException class]])
        return [[(NSException *)exception reason] UTF8String];
    return [[exception description] UTF8String];
}

// Puts the previous self back; a failure is only logged.
void resetSelf(ZNInterp *interp, id old) {
    if (id failure = ZNGuard([&] { [interp znTakeValue:old forKey:selfKey]; }))
        ZNLogFunction("### Could not reset self: [%s] %s", exceptionNameOf(failure),
                      reasonOf(failure));
}
} // namespace

@implementation ZNInterp (ExtendObject)

- (id)extendObject:(id)object withSourceCode:(NSString *)code {
    id old = nil;
    ZNGuard([&] { old = [[self znValueForKey:selfKey] retain]; });
    [old autorelease];

    if (id failure = ZNGuard([&] { [self znTakeValue:object forKey:selfKey]; })) {
        ZNLogFunction("### Could not set self: [%s] %s", exceptionNameOf(failure),
                      reasonOf(failure));
        ZNException_Reraise(failure);
    }
    id result = nil;
    if (id failure = ZNGuard([&] { result = [self _extendObject:object withSourceCode:code]; })) {
        resetSelf(self, old);
        ZNException_Reraise(failure);
    }
    resetSelf(self, old);
    return result;
}

- (id)extendObject:(id)object withSourceCodeFromFile:(NSString *)path {
    NSString *code = path ? [NSString stringWithContentsOfFile:path] : nil;
    if (!code)
        [NSException raise:NSInvalidArgumentException format:@"Cannot open file %@", path];
    id result = nil;
    id failure = ZNGuard([&] { result = [self extendObject:object withSourceCode:code]; });
    if (failure && [failure isKindOfClass:[NSException class]]) {
        NSException *old = failure;
        [[NSException
            exceptionWithName:[old name]
                       reason:[NSString stringWithFormat:@"%@\n  file %@", [old reason], path]
                     userInfo:[old userInfo]] raise];
    }
    if (failure)
        ZNException_Reraise(failure);
    return result;
}

- (id)_extendObject:(id)object withSourceCode:(NSString *)code {
    (void)object;
    return [self evalString:code];
}

@end
