// The path of the nib being loaded: a replacement of the platform's nib
// loading primitive saves and restores it around each (nested) load.
#include "KelAppKitPrivate.h"

#import <KelAppKit/ZNNibObjects.h>

#include <KelCore/ZNCategory.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNOptions.h>

#include <objc/runtime.h>

IMP ZNEx_NSBundle_c__loadNibFile_externalNameTable_withZone_ = nullptr;

namespace {
NSString *currentNibPath = nil;

typedef BOOL (*LoadNibIMP)(id, SEL, id, id, NSZone *);

BOOL NSBundle_c__loadNibFile_externalNameTable_withZone_(id self, SEL _cmd, id file, id table,
                                                         NSZone *zone) {
    LoadNibIMP saved = reinterpret_cast<LoadNibIMP>(
        reinterpret_cast<void (*)(void)>(ZNEx_NSBundle_c__loadNibFile_externalNameTable_withZone_));
    ZNAssert(saved != nullptr);
    if (!saved)
        return NO;
    NSString *outer = [currentNibPath retain];
    [NSBundle _setCurrentNibPath:file];
    if (ZNOpt_Expert)
        ZNLog("### Loading %s", [[file description] UTF8String]);
    BOOL loaded = NO;
    id raised = ZNGuard([&] { loaded = saved(self, _cmd, file, table, zone); });
    [NSBundle _setCurrentNibPath:outer];
    [outer release];
    if (raised)
        ZNException_Reraise(raised);
    return loaded;
}
} // namespace

@implementation NSBundle (ZNNibPath)

+ (NSString *)currentNibPath {
    return currentNibPath;
}

+ (void)_setCurrentNibPath:(NSString *)path {
    NSString *old = currentNibPath;
    currentNibPath = [path copy];
    [old release];
}

+ (void)znloaded {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    Class bundle = Nil;
    for (Class c = [NSBundle class]; c; c = class_getSuperclass(c))
        if (class_getSuperclass(c) == [NSObject class])
            bundle = c;
    ZNAssert(bundle != Nil);
    Method method = bundle ? class_getClassMethod(bundle, @selector(loadNibFile:
                                                              externalNameTable:withZone:))
                           : nullptr;
    ZNAssert(method != nullptr);
    if (!method)
        return;
    ZNEx_NSBundle_c__loadNibFile_externalNameTable_withZone_ = method_getImplementation(method);
    unsigned char savedCheck = ZNOpt_CheckMethodDescription;
    ZNOpt_CheckMethodDescription = 0;
    const ZNMethodTableEntry table[] = {
        {"+loadNibFile:externalNameTable:withZone:", "c@:@@^v",
         reinterpret_cast<IMP>(
             reinterpret_cast<void (*)(void)>(NSBundle_c__loadNibFile_externalNameTable_withZone_)),
         "", nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    ZNCategory_AddTable(bundle, table);
    ZNOpt_CheckMethodDescription = savedCheck;
}

@end
