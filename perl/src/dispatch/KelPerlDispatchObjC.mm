// Foundation work of incoming Perl method calls, as plain C calls: the
// exceptions they raise and the method bodies compiled by the default
// interpreter.
#include "dispatch/KelPerlDispatchObjC.h"
#include "interp/KelPerlObjC.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelPerl/KelPerl.h>

namespace {
NSString *const kExitName = @"KelPerlExit";
} // namespace

void KelPerlObjC_RaiseInterpError(const char *reason) {
    [NSException raise:ZNInterpErrorException format:@"%s", reason];
    __builtin_unreachable();
}

id KelPerlObjC_NewExitException(int status) {
    return [NSException
        exceptionWithName:kExitName
                   reason:[NSString stringWithFormat:@"exit %d", status]
                 userInfo:[NSDictionary dictionaryWithObject:[NSNumber numberWithInt:status]
                                                      forKey:@"status"]];
}

bool KelPerlObjC_ExitStatus(id exception, int *status) {
    if (!ZNId_IsKindOf(exception, [NSException class]))
        return false;
    // An exception of a script's class may raise when asked.
    bool exits = false;
    int code = 0;
    ZNGuard([&] {
        NSException *e = static_cast<NSException *>(exception);
        if (![[e name] isEqual:kExitName])
            return;
        id value = [[e userInfo] objectForKey:@"status"];
        code = [value respondsToSelector:@selector(intValue)] ? [value intValue] : 0;
        exits = true;
    });
    if (exits)
        *status = code;
    return exits;
}

@interface NSObject (KelPerlCompileSource)
+ (id)getDefaultInterp;
- (id)compileAndLoad:(NSString *)source scope:(id)scope otherFlags:(unsigned int)flags;
- (void *)perlSValue;
@end

void *KelPerlObjC_CompileSource(const char *source, ZNDStr *err) {
    void *value = nullptr;
    id failure = ZNGuard([&] {
        Class cls = objc_lookUpClass("ZNKelPerlInterp");
        id interp = cls ? [(id)cls getDefaultInterp] : nil;
        if (!interp) {
            ZNDStr_Append(err, "no default Perl interpreter", -1);
            return;
        }
        id result = [interp compileAndLoad:[NSString stringWithUTF8String:source ? source : ""]
                                     scope:nil
                                otherFlags:0];
        if ([result respondsToSelector:@selector(perlSValue)])
            value = [result perlSValue];
        else
            ZNDStr_Append(err, "the source gave no Perl value", -1);
    });
    if (failure) {
        ZNDStr_Append(err, KelPerlObjC_ExceptionReason(failure), -1);
        return nullptr;
    }
    return value;
}
