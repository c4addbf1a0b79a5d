// The Foundation side of the declaration functions.
#include "define/KelPerlDeclare.h"

#import <Foundation/Foundation.h>
#import <KelCore/ZNInfo.h>

#include <KelCore/ZNException.h>

int KelPerlDeclare_Cimp(const char *name, ZNDStr *err) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    NSString *file = [NSString stringWithUTF8String:name];
    id raised = file ? ZNGuard([&] { [ZNInterp cimpFromStandardPath:file]; }) : nil;
    if (!file)
        ZNDStr_Append(err, "NSInvalidArgumentException: the name is not UTF-8", -1);
    else if (raised)
        ZNDStr_Appendf(err, "%s: %s", [[raised name] UTF8String], [[raised reason] UTF8String]);
    [pool release];
    return !file || raised ? 1 : 0;
}
