// The project editor's plug-in: the editor's class-file extensions gain the
// script extensions of the system's languages, and the editor gets the
// system's menu.  The plug-in reaches the editor's project class by name
// only: linking the editor's library would bring it into any host.
#import <AppKit/AppKit.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNClass.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#import <KelAppKit/KelAppKit.h>
#import <KelCore/ZNInterp.h>

#include <objc/runtime.h>

// The bundle's principal class: its +load finds the editor's project
// class by name and puts the plug-in's method in place (a compiled
// category would need the editor's class at link time, and a bundle that
// cannot be linked loads nothing and says nothing).
@interface KelOmnix : NSObject
+ (void)_editorDidLaunch:(NSNotification *)note;
@end

namespace {
// The editor's class-file key.
NSString *const kClassFilesKey = @"CLASS_FILES";

typedef NSArray *(*FileTypesIMP)(id, SEL, NSString *);
FileTypesIMP savedFileTypes = nullptr;

void failedCheck(const char *what) { ZNLog("KelOmnix: failed internal check (%s)", what); }

// The editor's list followed by the languages' default extensions it lacks.
NSArray *withScriptExtensions(NSArray *list) {
    NSMutableArray *result = [NSMutableArray arrayWithArray:list ? list : [NSArray array]];
    NSArray *extensions = [[ZNInterp languageNamesForDefaultLanguageExtensions] allKeys];
    for (NSUInteger i = 0; i < [extensions count]; i++) {
        id extension = [extensions objectAtIndex:i];
        if (![result containsObject:extension])
            [result addObject:extension];
    }
    return result;
}

// Installed as -[PCProject fileTypesForCategoryKey:].
NSArray *fileTypesForCategoryKey(id self, SEL _cmd, NSString *key) {
    NSArray *list = savedFileTypes(self, _cmd, key);
    if ([key isKindOfClass:[NSString class]] && [key isEqualToString:kClassFilesKey])
        return withScriptExtensions(list);
    return list;
}

// Keeps the editor's implementation and puts the plug-in's in its place.
void installReplacement(Class project) {
    Method editor = class_getInstanceMethod(project, @selector(fileTypesForCategoryKey:));
    if (!editor) {
        failedCheck("no -[PCProject fileTypesForCategoryKey:]");
        return;
    }
    IMP replacement = reinterpret_cast<IMP>(fileTypesForCategoryKey);
    if (method_getImplementation(editor) == replacement) {
        failedCheck("replacement already installed");
        return;
    }
    savedFileTypes = reinterpret_cast<FileTypesIMP>(method_getImplementation(editor));
    method_setImplementation(editor, replacement);
    ZNClass_FlushCaches(project);
}

void loadPlugIn(Class project) {
    KelCore_Init();
    KelAppKit_Init();
    installReplacement(project);
    // The editor loads its user bundles before its main menu, and a timer
    // may fire inside its launching: the system's menu waits for the end of
    // launching, or the editor's menu would replace it.
    if ([NSApp isRunning])
        [NSApplication performSelector:@selector(initVantorStuff)];
    else
        [[NSNotificationCenter defaultCenter]
            addObserver:[KelOmnix class]
               selector:@selector(_editorDidLaunch:)
                   name:NSApplicationDidFinishLaunchingNotification
                 object:nil];
}
} // namespace

@implementation KelOmnix

+ (void)_editorDidLaunch:(NSNotification *)note {
    (void)note;
    [[NSNotificationCenter defaultCenter] removeObserver:self
                                                    name:NSApplicationDidFinishLaunchingNotification
                                                  object:nil];
    if (id raised = ZNGuard([] { [NSApplication initVantorStuff]; }))
        ZNLog("KelOmnix: the system's menu failed: %s", [[raised description] UTF8String]);
}

// Once per process; every exception is logged, the host goes on launching.
+ (void)load {
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    Class project = objc_lookUpClass("PCProject");
    if (!project) {
        ZNLog("KelOmnix: this program has no class PCProject; the plug-in does nothing");
        return;
    }
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    if (id raised = ZNGuard([&] { loadPlugIn(project); }))
        ZNLog("KelOmnix: loading failed: %s", [[raised description] UTF8String]);
    [pool release];
}

@end
