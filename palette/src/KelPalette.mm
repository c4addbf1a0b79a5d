#import "KelPaletteInspectors.h"
#import "KelPalettePrivate.h"
#import "ZNImplementationInspector.h"
#import "ZNNibCodePersistence.h"

#import <GormCore/GormDocument.h>
#import <InterfaceBuilder/IBApplicationAdditions.h>

#import <KelAppKit/KelAppKit.h>
#import <KelAppKit/ZNNibObjects.h>
#import <KelCore/ZNException.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNClass.h>

#include <objc/runtime.h>

extern "C" {
const double KelPaletteVersionNumber = 51.2;
const char KelPaletteVersionString[] = "@(#)PROGRAM:KelPalette  PROJECT:KelPalette-51.2  "
                                       "DEVELOPER:unknown  BUILT:Sep 10 1998 16:38:25\n";
}

NSString *const KelPaletteStartScriptDefault = @"KelPaletteStartScript";

id KelPalette_ActiveDocument(void) {
    return [NSApp respondsToSelector:@selector(activeDocument)] ? [(id<IB>)NSApp activeDocument]
                                                                : nil;
}

BOOL KelPalette_AlternateDown(void) {
    NSEvent *event = [NSApp currentEvent];
    return event && ([event modifierFlags] & NSAlternateKeyMask) != 0;
}

// Objects of a document may carry a label of their own.
@interface NSObject (KelPaletteNibLabel)
- (NSString *)nibLabel;
@end

namespace {

bool initialized = false;

// An interpreter object of the page: its language, the default of it.
void setUpInterp(KelPalette *palette, id object, id cover, NSString *language) {
    if (!object)
        return;
    [object setLanguageName:language];
    [object setIsDefault:YES];
    if (cover)
        [palette associateObject:object type:IBObjectPboardType with:cover];
}

// A class whose name begins with "@" is made for one object: show the class it was made from.
NSString *shownClassName(Class cls) {
    return [NSString stringWithUTF8String:ZNClass_ShownName(cls)];
}

// The script's errors are logged and shown by the interpreter; a language
// that does not load raises.
void runStartScript(void *context) {
    NSString *script = (NSString *)context;
    NSString *language = [ZNInterp languageNameForExtension:[script pathExtension]];
    if (!language)
        [NSException raise:NSInvalidArgumentException
                    format:@"no language has the extension of %@", script];
    [[ZNInterp getDefaultInterpForLanguageName:language] evalFileReportError:script];
}

} // namespace

@implementation KelPalette

+ (void)initialize {
    if (self != [KelPalette class] || initialized)
        return;
    initialized = true;
    KelAppKit_Init();
    KelPalette_InstallEditorNames();
    KelPalette_InstallWellConversion();
    [NSObject cancelPreviousPerformRequestsWithTarget:self selector:@selector(_ibInit) object:nil];
    [self performSelector:@selector(_ibInit) withObject:nil afterDelay:0.05];
}

+ (void)_ibInit {
    [NSApp initVantorStuff];
    [ZNImplementationInspector _initializeInKelPalette];
    [GormDocument _initializeInKelPalette];
    NSMenu *menu = [[ZNKelAppKit sharedKelAppKit] vantorMenu];
    if (menu && [menu indexOfItemWithTitle:@"Save Standalone..."] < 0)
        [menu addItemWithTitle:@"Save Standalone..."
                        action:@selector(saveAsStandaloneApp:)
                 keyEquivalent:@""];

    NSString *script =
        [[NSUserDefaults standardUserDefaults] stringForKey:KelPaletteStartScriptDefault];
    if ([script length]) {
        id failure = ZNException_Guard(runStartScript, script);
        if (failure)
            NSLog(@"KelPalette: cannot run %@: %@", script, [failure reason]);
    }
}

- (id)init {
    if ((self = [super init]))
        originalWindow = [self _buildPage];
    return self;
}

- (void)dealloc {
    id objects[] = {pyInterpObject, tclInterpObject, perlInterpObject, wosInterpObject,
                    symTabObject,   wiObject,        eiObject,         codeObject};
    for (id object : objects)
        [object release];
    [originalWindow release];
    [super dealloc];
}

- (void)finishInstantiate {
    [super finishInstantiate];
    id pairs[][2] = {{symTabObject, symTabCover},
                     {eiObject, eiCover},
                     {wiObject, wiCover},
                     {codeObject, codeCover}};
    for (auto &pair : pairs)
        if (pair[0] && pair[1])
            [self associateObject:pair[0] type:IBObjectPboardType with:pair[1]];
    setUpInterp(self, pyInterpObject, pyInterpCover, ZNLanguagePython);
    setUpInterp(self, tclInterpObject, tclInterpCover, ZNLanguageTcl);
    setUpInterp(self, perlInterpObject, perlInterpCover, ZNLanguagePerl);
    if (wosInterpCover)
        setUpInterp(self, wosInterpObject, wosInterpCover, ZNLanguageWebScript);
    [versionField setStringValue:[NSString stringWithUTF8String:KelAppKit_VersionName()]];
}

+ (NSString *)nameForObject:(id)object {
    NSString *className;
    if ([object respondsToSelector:@selector(className)])
        className = [object className];
    else
        className = shownClassName(object ? object_getClass(object) : Nil);
    NSString *name = nil;
    id document = KelPalette_ActiveDocument();
    if ([document respondsToSelector:@selector(nameForObject:)])
        name = [document nameForObject:object];
    if (!name && [object respondsToSelector:@selector(nibLabel)])
        name = [object nibLabel];
    return [NSString stringWithFormat:@"%@ (%@)", className, name ? name : @""];
}

- (BOOL)shouldInstallPaletteWithPath:(NSString *)path {
    (void)path;
    return YES;
}

@end
