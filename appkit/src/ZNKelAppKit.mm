// The framework object: the system's menu with its Scripts submenu, and the
// scripts chosen there.
#include "KelAppKitPrivate.h"
#include <KelAppKit/ZNWindowBuilder.h>

#include <KelCore/ZNCategory.h>
#include <KelCore/ZNLog.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNInterpLibraryPaths.h>

#include <objc/runtime.h>

IMP ZNEx_NSApplication_i__setMainMenu_ = nullptr;

namespace {
ZNKelAppKit *shared = nil;
bool disableMainMenu = false;

typedef void (*SetMainMenuIMP)(id, SEL, id);

void NSApplication_i__setMainMenu_(id self, SEL _cmd, id menu) {
    if (disableMainMenu || !ZNEx_NSApplication_i__setMainMenu_)
        return;
    reinterpret_cast<SetMainMenuIMP>(
        reinterpret_cast<void (*)(void)>(ZNEx_NSApplication_i__setMainMenu_))(self, _cmd, menu);
}

void installSetMainMenu() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    Class platform = KelAppKit_PlatformApplicationClass();
    Method method = platform ? class_getInstanceMethod(platform, @selector(setMainMenu:)) : nullptr;
    ZNAssert(method != nullptr);
    if (!method)
        return;
    unsigned char savedCheck = ZNOpt_CheckMethodDescription;
    ZNOpt_CheckMethodDescription = 0;
    ZNEx_NSApplication_i__setMainMenu_ = method_getImplementation(method);
    const ZNMethodTableEntry table[] = {
        {"-setMainMenu:", "v@:@",
         reinterpret_cast<IMP>(reinterpret_cast<void (*)(void)>(NSApplication_i__setMainMenu_)), "",
         nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    ZNCategory_AddTable(platform, table);
    ZNOpt_CheckMethodDescription = savedCheck;
}

NSMenuItem *addItem(NSMenu *menu, NSString *title, SEL action) {
    return (NSMenuItem *)[menu addItemWithTitle:title action:action keyEquivalent:@""];
}

// Takes the item's submenu out of the menu the resource made.
NSMenu *detach(NSMenuItem *item) {
    if (![item isKindOfClass:[NSMenuItem class]] || ![item hasSubmenu])
        return nil;
    NSMenu *submenu = [[[item submenu] retain] autorelease];
    NSMenu *holder = [item menu];
    [holder setSubmenu:[[[NSMenu alloc] initWithTitle:@"nothing"] autorelease] forItem:item];
    [holder removeItem:item];
    // The platform keeps the supermenu unretained: left set, it would point
    // at the holder once that is gone.
    if ([submenu respondsToSelector:@selector(setSupermenu:)])
        [submenu setSupermenu:nil];
    else if ([submenu respondsToSelector:@selector(_setSupermenu:)])
        [submenu performSelector:@selector(_setSupermenu:) withObject:nil];
    return submenu;
}

NSString *languageForScript(NSString *path) {
    return [[ZNInterp languageNamesForDefaultLanguageExtensions] objectForKey:[path pathExtension]];
}
} // namespace

@implementation ZNKelAppKit

+ (void)initialize {
    KelAppKit_Init();
}

+ (id)allocWithZone:(NSZone *)zone {
    (void)zone;
    ZNAssert(shared == nil && "ZNKelAppKit has one instance: +sharedKelAppKit");
    return nil;
}

+ (id)sharedKelAppKit {
    if (!shared) {
        ZNUnregisteredScope unregistered;
        shared = [[super allocWithZone:NSDefaultMallocZone()] init];
    }
    return shared;
}

+ (void)runApplication:(NSString *)name {
    KelAppKit_Run(name, name);
}

// The objects the resource "VantorMenu" would hold, made in code: a menu
// with the item of the system's menu, whose items go through the
// responder chain to the application's actions.
- (void)_buildVantorMenu {
    NSMenu *holder = [[[NSMenu alloc] initWithTitle:@"VantorMenu"] autorelease];
    NSMenuItem *top = addItem(holder, @"Vantor", NULL);
    NSMenu *vantor = [[[NSMenu alloc] initWithTitle:@"Vantor"] autorelease];
    [holder setSubmenu:vantor forItem:top];
    addItem(vantor, @"Info...", @selector(showVantorInfoPanel:));
    addItem(vantor, @"Preferences...", @selector(showVantorPreferencesPanel:));
    addItem(vantor, @"Interactor...", @selector(newWInteractor:));
    addItem(vantor, @"Editor...", @selector(newEditWInteractor:));
    // Tag 1: the browser opens on the root classes.
    [addItem(vantor, @"Browser...", @selector(runVantorBrowser:)) setTag:1];
    NSMenuItem *scripts = addItem(vantor, @"Scripts", NULL);
    [vantor setSubmenu:[[[NSMenu alloc] initWithTitle:@"Scripts"] autorelease] forItem:scripts];
    addItem(vantor, @"Update Scripts", @selector(updateVantorScripts:));
    addItem(vantor, @"Suggestions...", @selector(showVantorSuggestionPanel:));
    addItem(vantor, @"Help...", @selector(showVantorHelpPanel:));
    // The holder, autoreleased, keeps the items alive until they are detached.
    _vantorMenu = top;
    _scriptMenu = scripts;
}

- (NSMenu *)vantorMenu {
    if ([_vantorMenu isKindOfClass:[NSMenu class]])
        return _vantorMenu;
    ZNUnregisteredScope unregistered;
    ZNPoolScope pool;
    installSetMainMenu();
    id item = nil;
    id scriptItem = nil;
    {
        disableMainMenu = true;
        [ZNWindowBuilder loadWindowsNamed:@"VantorMenu"
                                    owner:self
                                  builder:@selector(_buildVantorMenu)];
        disableMainMenu = false;
        // A resource sets the outlets without retaining; the builder retains.
        item = [[_vantorMenu retain] autorelease];
        scriptItem = [[_scriptMenu retain] autorelease];
    }
    NSMenu *vantor = detach(item);
    NSMenu *scripts = [scriptItem isKindOfClass:[NSMenuItem class]] ? [scriptItem submenu] : nil;
    ZNAssert(vantor != nil);
    ZNAssert(scripts != nil);
    if (!vantor)
        vantor = [[[NSMenu alloc] initWithTitle:@"Vantor"] autorelease];
    if (!scripts) {
        NSMenuItem *holder = addItem(vantor, @"Scripts", NULL);
        scripts = [[[NSMenu alloc] initWithTitle:@"Scripts"] autorelease];
        [vantor setSubmenu:scripts forItem:holder];
    }
    _vantorMenu = [vantor retain];
    _scriptMenu = [scripts retain];
    return _vantorMenu;
}

- (NSMenu *)scriptMenu {
    [self vantorMenu];
    return _scriptMenu;
}

- (void)populateScriptMenu {
    NSMenu *scripts = [self scriptMenu];
    for (NSInteger i = [scripts numberOfItems] - 1; i >= 0; i--)
        [scripts removeItemAtIndex:i];
    // A folder that is both a library folder and a bundle's is shown once.
    NSMutableArray *folders =
        [NSMutableArray arrayWithArray:[ZNInterp standardLibraryPathsForLanguageName:@"Scripts"]];
    NSArray *bundles = [ZNInterp interestingBundlesForLanguageName:@"Scripts"];
    for (NSUInteger i = 0; i < [bundles count]; i++) {
        NSString *folder = [ZNInterp libraryPathForLanguageName:@"Scripts"
                                                       inBundle:[bundles objectAtIndex:i]];
        if (folder && ![folders containsObject:folder])
            [folders addObject:folder];
    }
    for (NSUInteger i = 0; i < [folders count]; i++)
        [self _addScriptsInDirectory:[folders objectAtIndex:i]];
    [scripts sizeToFit];
    if (!(_flags & 1)) {
        _flags |= 1;
        [[NSNotificationCenter defaultCenter] addObserver:self
                                                 selector:@selector(_bundleDidLoadNotification:)
                                                     name:NSBundleDidLoadNotification
                                                   object:nil];
    }
}

- (id)_addScriptItem:(NSString *)title file:(NSString *)path {
    ZNUnregisteredScope unregistered;
    NSMenuItem *item = addItem([self scriptMenu], title, @selector(executeScriptFile:));
    [item setTarget:self];
    [item setRepresentedObject:path];
    return item;
}

- (void)_addScriptsInDirectory:(NSString *)directory {
    if (!directory)
        return;
    NSFileManager *files = [NSFileManager defaultManager];
    NSArray *entries =
        [[files directoryContentsAtPath:directory] sortedArrayUsingSelector:@selector(compare:)];
    for (NSUInteger i = 0; i < [entries count]; i++) {
        NSString *entry = [entries objectAtIndex:i];
        NSString *path = [directory stringByAppendingPathComponent:entry];
        BOOL isDirectory = NO;
        if (!languageForScript(entry) || ![files fileExistsAtPath:path isDirectory:&isDirectory] ||
            isDirectory)
            continue;
        [self _addScriptItem:[[entry lastPathComponent] stringByDeletingPathExtension] file:path];
    }
}

- (void)_bundleDidLoadNotification:(NSNotification *)notification {
    NSBundle *bundle = [notification object];
    if (![bundle isKindOfClass:[NSBundle class]])
        return;
    NSString *folder = [ZNInterp libraryPathForLanguageName:@"Scripts" inBundle:bundle];
    if (!folder)
        return;
    [self _addScriptsInDirectory:folder];
    [[self scriptMenu] sizeToFit];
}

- (void)executeScriptFile:(id)sender {
    ZNAssert(sender != nil);
    NSString *path =
        [sender respondsToSelector:@selector(representedObject)] ? [sender representedObject] : nil;
    NSString *language = [path isKindOfClass:[NSString class]] ? languageForScript(path) : nil;
    ZNAssert(language != nil);
    if (!language)
        return;
    if (ZNOpt_Expert)
        ZNTraceLog("### Executing %s script: %s", [language UTF8String], [path UTF8String]);
    if (![ZNInterp loadLanguageName:language])
        [NSException raise:NSGenericException format:@"could not load Kel%@ framework", language];
    Class cls = [ZNInterp getClassForLanguageName:language];
    ZNAssert(cls != Nil);
    ZNInterp *interp = cls ? [(id)cls getDefaultInterp] : nil;
    if (!interp)
        [NSException raise:NSGenericException
                    format:@"could not get default interpreter for %@", language];
    [interp evalFileReportError:path];
}

@end
