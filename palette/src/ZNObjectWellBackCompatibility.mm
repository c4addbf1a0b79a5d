// Object wells inside the editor: a well of the old archive format, whose
// setup code lived in the well, becomes a well of the current format with a
// script implementation attached in the user's favourite language.
#import "KelPaletteInspectors.h"
#import "KelPalettePrivate.h"

#import <InterfaceBuilder/IBDocuments.h>

#import <KelAppKit/KelAppKit.h>
#import <KelAppKit/ZNNibObjects.h>
#import <KelCore/ZNLog.h>

#include <objc/runtime.h>

namespace {

const NSInteger kCurrentVersion = 510;
const NSInteger kOldestVersion = 400;

IMP currentReader = nullptr;

using Reader = id (*)(id, SEL, NSCoder *);

Reader asReader(IMP imp) { return reinterpret_cast<Reader>(reinterpret_cast<void (*)(void)>(imp)); }

// The well's reader inside the editor.
id convertingInitWithCoder(id self, SEL sel, NSCoder *coder) {
    NSInteger version =
        [coder allowsKeyedCoding] ? kCurrentVersion : [coder versionForClassName:@"ZNObjectWell"];
    if (version >= kCurrentVersion)
        return asReader(currentReader)(self, sel, coder);
    IMP buttonReader = class_getMethodImplementation([NSButton class], sel);
    if (!(self = asReader(buttonReader)(self, sel, coder)))
        return nil;
    ZNAssert(version >= kOldestVersion);
    [self _readOldFormat:coder];
    return self;
}

} // namespace

@implementation ZNObjectWell (BackCompatibility)

- (void)_readOldFormat:(NSCoder *)coder {
    id setup = [coder decodeObject];
    id drag = [coder decodeObject];
    id dropped = [coder decodeObject];
    [self setAuxObject:[coder decodeObject]];
    [coder decodeValuesOfObjCTypes:"ccc", &_dragSource, &_dragDestination, &_isLocal];
    ZNWarning("Old style ZNObjectWell.  Converting to new version.");
    NSString *code = [setup respondsToSelector:@selector(sourceCode)] ? [setup sourceCode] : nil;
    [self performSelector:@selector(_setSourceCode:) withObject:code ? code : @"" afterDelay:0];
    [self setDroppedObject:dropped];
    [self _awake];
    [self setDragObject:drag];
}

// The new implementation starts empty: the old setup code ran with other
// arguments, so it is not carried over.
- (void)_setSourceCode:(NSString *)code {
    (void)code;
    id<IBDocuments> document = KelPalette_ActiveDocument();
    ZNAssert(document && [document containsObject:self]);
    if (!document || ![document containsObject:self])
        return;
    NSString *language = [ZNInterp favoriteLanguageName];
    ZNNibImplementation *implementation =
        [[[ZNNibImplementation allocWithZone:[self zone]] init] autorelease];
    [implementation setLanguageName:language];
    [document attachObject:implementation toParent:self];
    if ([language length])
        [document setName:language forObject:implementation];
}

@end

void KelPalette_InstallWellConversion(void) {
    if (currentReader)
        return;
    Class well = [ZNObjectWell class];
    SEL sel = @selector(initWithCoder:);
    Method method = class_getInstanceMethod(well, sel);
    currentReader = method_getImplementation(method);
    class_replaceMethod(well, sel, (IMP)convertingInitWithCoder, method_getTypeEncoding(method));
}
