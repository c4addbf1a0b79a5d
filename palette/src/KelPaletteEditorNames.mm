// The names of the inspectors, editors and connection inspectors the editor
// shows for the system's objects.
#import "KelPalettePrivate.h"

#import <InterfaceBuilder/IBObjectAdditions.h>

#import <KelAppKit/KelAppKit.h>
#import <KelAppKit/ZNNibObjects.h>
#import <KelCore/ZNInteractor.h>
#import <KelCore/ZNInterp.h>

#include <objc/runtime.h>

namespace {

// The editor's own connection inspector, as NSObject answered before.
IMP stockConnectInspector = nullptr;

NSString *stockConnectInspectorName(id object) {
    return stockConnectInspector ? ((NSString * (*)(id, SEL)) stockConnectInspector)(
                                       object, @selector(connectInspectorClassName))
                                 : nil;
}

// NSObject: a loaded Enterprise Objects inspector, else the editor's own;
// with Alternate the xvar connector's.
NSString *objectConnectInspector(id self, SEL) {
    if (KelPalette_AlternateDown())
        return @"ZNXvarIBConnectInspector";
    if (NSClassFromString(@"EOConnectInspector"))
        return @"EOConnectInspector";
    return stockConnectInspectorName(self);
}

// Custom objects of a document: the editor's own, with Alternate the xvar connector's.
NSString *customObjectConnectInspector(id self, SEL) {
    if (KelPalette_AlternateDown())
        return @"ZNXvarIBConnectInspector";
    return stockConnectInspectorName(self);
}

} // namespace

void KelPalette_InstallEditorNames(void) {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    SEL sel = @selector(connectInspectorClassName);
    Method stock = class_getInstanceMethod([NSObject class], sel);
    stockConnectInspector = stock ? method_getImplementation(stock) : nullptr;
    const char *types = stock ? method_getTypeEncoding(stock) : "@@:";
    class_replaceMethod([NSObject class], sel, (IMP)objectConnectInspector, types);
    if (Class custom = NSClassFromString(@"NSCustomObject"))
        class_replaceMethod(custom, sel, (IMP)customObjectConnectInspector, types);
}

@implementation ZNInteractor (KelPaletteEditor)
- (NSString *)inspectorClassName {
    return @"ZNInteractorIBInspector";
}
@end

@implementation ZNInterpCode (KelPaletteEditor)
- (NSString *)inspectorClassName {
    return @"ZNCodeIBInspector";
}
- (NSString *)editorClassName {
    return @"ZNCodeIBEditor";
}
@end

@implementation ZNObjectWell (KelPaletteEditor)
- (NSString *)inspectorClassName {
    return KelPalette_AlternateDown() ? [super inspectorClassName] : @"ZNObjectWellIBInspector";
}
@end

@implementation ZNInterp (KelPaletteEditor)
- (NSString *)inspectorClassName {
    return @"ZNInterpIBInspector";
}
- (NSString *)editorClassName {
    return @"ZNCodeIBEditor";
}
@end

@implementation ZNInterpNibProxy (KelPaletteEditor)
- (NSString *)inspectorClassName {
    return @"ZNInterpIBInspector";
}
- (NSString *)editorClassName {
    return @"ZNCodeIBEditor";
}
- (NSString *)connectInspectorClassName {
    return @"ZNKeyValueIBConnectInspector";
}
@end

@implementation ZNNibImplementation (KelPaletteEditor)
// The code editor only for an implementation at the top of its document.
- (NSString *)editorClassName {
    id document = KelPalette_ActiveDocument();
    if ([document respondsToSelector:@selector(parentOfObject:)]) {
        id parent = [document parentOfObject:self];
        if (parent && ![document parentOfObject:parent])
            return @"ZNCodeIBEditor";
    }
    return [super editorClassName];
}
@end

@implementation NSMutableDictionary (KelPaletteEditor)
- (NSString *)connectInspectorClassName {
    return @"ZNKeyValueIBConnectInspector";
}
@end

@implementation ZNDictionaryNibProxy (KelPaletteEditor)
- (NSString *)connectInspectorClassName {
    return @"ZNKeyValueIBConnectInspector";
}
@end
