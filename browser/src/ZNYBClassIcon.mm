// Class icons, cached in the class variable "__yb__Image__" of each class.
#import <KelBrowser/KelBrowser.h>

#include "ZNYBClassIcon.h"

#include <KelCore/ZNException.h>
#include <KelCore/ZNVars.h>

#include <objc/runtime.h>

namespace {
NSString *const kImageKey = @"__yb__Image__";

NSArray *imageNames() {
    static NSArray *names = [[NSArray alloc] initWithObjects:kImageKey, nil];
    return names;
}
} // namespace

NSImage *ZNYB_ClassImage(Class cls) {
    if (cls && class_isMetaClass(cls))
        cls = objc_getClass(class_getName(cls));
    if (!cls)
        return nil;
    id image = nil;
    id raised = ZNGuard([&] {
        ZNCVar_Declare(cls, imageNames());
        image = ZNCVar_Lookup(cls, kImageKey, nullptr);
    });
    if (raised)
        return nil;
    if ([image isKindOfClass:[NSImage class]])
        return image;
    image = [ZNKelBrowser getImageNamed:[NSString stringWithUTF8String:class_getName(cls)]];
    if (!image) {
        Class superclass = class_getSuperclass(cls);
        image = superclass ? ZNYB_ClassImage(superclass) : [ZNKelBrowser getImageNamed:@"NSObject"];
    }
    if (image)
        ZNGuard([&] { ZNCVar_SetLocal(cls, kImageKey, image); });
    return image;
}

@implementation NSObject (YBIcon)
+ (NSImage *)ybGetImage {
    return ZNYB_ClassImage(self);
}
@end
