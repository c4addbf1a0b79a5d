// A language's application support: its submenu in the system's menu, its
// bundle set-up and library paths, and its "init_appkit" script.
#include "KelAppKitPrivate.h"

#include <KelCore/ZNLog.h>
#import <KelAppKit/ZNEditWInteractor.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNInterpLibraryPaths.h>

namespace {
bool applicationRuns() { return NSApp && [NSApp isRunning]; }

void startApplicationSupport() {
    KelAppKit_Init();
    [ZNInterp runInitScriptName:@"init_appkit"];
}
} // namespace

@implementation ZNInterp (AppKitAdditions)

- (void)addLanguageSubmenu {
    NSString *language = [(id)self languageName];
    if (!language || !applicationRuns())
        return;
    NSMenu *vantor = [[ZNKelAppKit sharedKelAppKit] vantorMenu];
    ZNAssert(vantor != nil);
    if (!vantor || [vantor indexOfItemWithTitle:language] >= 0)
        return;
    ZNUnregisteredScope unregistered;
    NSMenuItem *item = (NSMenuItem *)[vantor addItemWithTitle:language
                                                       action:NULL
                                                keyEquivalent:@""];
    NSMenu *submenu = [[[NSMenu alloc] initWithTitle:language] autorelease];
    [vantor setSubmenu:submenu forItem:item];
    [submenu addItemWithPath:@"Open..."
                      target:[self class]
                      action:@selector(openEditWInteractor:)
               keyEquivalent:@"O"];
    [submenu addItemWithPath:@"Source..."
                      target:[self class]
                      action:@selector(sourceFile:)
               keyEquivalent:@"<"];
    [vantor sizeToFit];
}

- (void)initApplication {
    if (!applicationRuns() || (_iflags & ZNInterpFlagApplication))
        return;
    _iflags |= ZNInterpFlagApplication;
    [self addLanguageSubmenu];
    [ZNInterp setupForAllBundles];
    [self addAllBundleLibraryPaths];
}

+ (void)initApplication {
    [(ZNInterp *)[self getDefaultInterp] initApplication];
    if (applicationRuns()) {
        startApplicationSupport();
        return;
    }
    [[NSNotificationCenter defaultCenter] addObserver:self
                                             selector:@selector(_appKitIsRunningNow)
                                                 name:NSApplicationWillFinishLaunchingNotification
                                               object:nil];
}

+ (void)_appKitIsRunningNow {
    startApplicationSupport();
    [[NSNotificationCenter defaultCenter]
        removeObserver:self
                  name:NSApplicationWillFinishLaunchingNotification
                object:nil];
}

+ (BOOL)openFileForEditing:(NSString *)path {
    id interp = nil;
    if (self == [ZNInterp class]) {
        NSString *extension = [path pathExtension];
        NSString *language =
            [[ZNInterp languageNamesForDefaultLanguageExtensions] objectForKey:extension];
        if (!language) {
            ZNLog("Unknown file extension \"%s\"", [[extension description] UTF8String]);
            return NO;
        }
        if (![ZNInterp loadLanguageName:language]) {
            ZNLog("could not load Kel%s framework", [language UTF8String]);
            return NO;
        }
        Class cls = [ZNInterp getClassForLanguageName:language];
        ZNAssert(cls != Nil);
        interp = [(id)cls getDefaultInterp];
        if (!interp) {
            ZNLog("could not get default interpreter for %s", [language UTF8String]);
            return NO;
        }
    } else {
        interp = [self getDefaultInterp];
    }
    [[ZNEditWInteractor runForInterp:interp] loadFileName:path];
    return YES;
}

@end
