// The replacement of -[NSApplication sendEvent:]: an exception raised while
// an event is handled is logged and shown instead of being lost.
#include "KelAppKitPrivate.h"

#import <AppKit/AppKitExceptions.h>

#include <KelCore/ZNCategory.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

#include <objc/runtime.h>

#include <cstring>

IMP ZNEx_NSApplication_i__sendEvent_ = nullptr;

namespace {
typedef void (*SendEventIMP)(id, SEL, id);

bool isAbortException(NSString *name) {
    return [name isEqualToString:NSAbortModalException] ||
           [name isEqualToString:NSAbortPrintingException];
}

void NSApplication_i__sendEvent_(id self, SEL _cmd, id event) {
    ZNAssert(ZNEx_NSApplication_i__sendEvent_ != nullptr);
    SendEventIMP saved = reinterpret_cast<SendEventIMP>(
        reinterpret_cast<void (*)(void)>(ZNEx_NSApplication_i__sendEvent_));
    if (!saved)
        return;
    if (!ZNOpt_CatchExceptionsInSendEvent) {
        saved(self, _cmd, event);
        return;
    }
    id raised = ZNGuard([&] { saved(self, _cmd, event); });
    if (!raised)
        return;
    bool isException = [raised isKindOfClass:[NSException class]];
    NSString *name = isException ? [raised name] : NSStringFromClass([raised class]);
    NSString *reason = isException ? [raised reason] : [raised description];
    ZNLog("%s: %s", [[name description] UTF8String], [[reason description] UTF8String]);
    if (isAbortException(name))
        ZNException_Reraise(raised);
    KelAppKit_Alert([[name description] UTF8String], [[reason description] UTF8String]);
}
} // namespace

// The platform's own class: the first class under NSResponder, seen from
// whatever answers +class for NSApplication (a posing class included).
Class KelAppKit_PlatformApplicationClass(void) {
    for (Class c = [NSApplication class]; c; c = class_getSuperclass(c)) {
        Class super = class_getSuperclass(c);
        if (strcmp(super ? class_getName(super) : "Nil", "NSResponder") == 0)
            return c;
    }
    return Nil;
}

@implementation NSApplication (ZNSendEvent)

+ (void)znloaded {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    unsigned char savedCheck = ZNOpt_CheckMethodDescription;
    ZNOpt_CheckMethodDescription = 0;
    Class platform = KelAppKit_PlatformApplicationClass();
    ZNAssert(platform != Nil);
    Method method = platform ? class_getInstanceMethod(platform, @selector(sendEvent:)) : nullptr;
    ZNAssert(method != nullptr);
    if (method) {
        ZNEx_NSApplication_i__sendEvent_ = method_getImplementation(method);
        const ZNMethodTableEntry table[] = {
            {"-sendEvent:", "v@:@",
             reinterpret_cast<IMP>(reinterpret_cast<void (*)(void)>(NSApplication_i__sendEvent_)),
             "", nullptr},
            {nullptr, nullptr, nullptr, nullptr, nullptr},
        };
        ZNCategory_AddTable(platform, table);
    }
    ZNOpt_CheckMethodDescription = savedCheck;
}

@end
