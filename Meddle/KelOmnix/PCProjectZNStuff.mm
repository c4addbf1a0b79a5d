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

// The part of the editor's project class the plug-in relies on.
@interface PCProject : NSObject
- (NSArray *)fileTypesForCategoryKey:(NSString *)key;
@end

@interface PCProject (ZNStuff)
+ (NSArray *)__zn__fileTypesForCategoryKey:(NSString *)key;
- (NSArray *)__zn__fileTypesForCategoryKey:(NSString *)key;
@end

// Principal class of the bundle; its +load reports a host without the
// editor's project class, where the category never loads.
@interface KelOmnix : NSObject
@end

namespace {
// The editor's class-file key.
NSString *const kClassFilesKey = @"CLASS_FILES";

typedef NSArray *(*FileTypesIMP)(id, SEL, NSString *);
FileTypesIMP savedFileTypes = nullptr;

void failedCheck(const char *what) { ZNLog("KelOmnix: failed internal check (%s)", what); }

// Keeps the editor's implementation and puts the category's in its place.
void installReplacement(Class project) {
    Method editor = class_getInstanceMethod(project, @selector(fileTypesForCategoryKey:));
    if (!editor) {
        failedCheck("no -[PCProject fileTypesForCategoryKey:]");
        return;
    }
    Method mine = class_getInstanceMethod(project, @selector(__zn__fileTypesForCategoryKey:));
    if (!mine) {
        failedCheck("no -[PCProject __zn__fileTypesForCategoryKey:]");
        return;
    }
    IMP replacement = method_getImplementation(mine);
    if (method_getImplementation(editor) == replacement) {
        failedCheck("replacement already installed");
        return;
    }
    savedFileTypes = reinterpret_cast<FileTypesIMP>(method_getImplementation(editor));
    method_setImplementation(editor, replacement);
    ZNClass_FlushCaches(project);
}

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

void loadPlugIn(Class project) {
    KelCore_Init();
    [project __zn__fileTypesForCategoryKey:nil];
    [NSApplication performSelector:@selector(initVantorStuff)];
}
} // namespace

@implementation PCProject (ZNStuff)

+ (void)load {
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    Class project = self;
    if (id raised = ZNGuard([&] { loadPlugIn(project); }))
        ZNLog("KelOmnix: loading failed: %s", [[raised description] UTF8String]);
    [pool release];
}

// Sent to the class once: installs the replacement.
+ (NSArray *)__zn__fileTypesForCategoryKey:(NSString *)key {
    (void)key;
    if (!savedFileTypes)
        installReplacement(self);
    return nil;
}

// Installed as -fileTypesForCategoryKey:.
- (NSArray *)__zn__fileTypesForCategoryKey:(NSString *)key {
    if (!savedFileTypes)
        return nil;
    NSArray *list = savedFileTypes(self, @selector(fileTypesForCategoryKey:), key);
    if ([key isKindOfClass:[NSString class]] && [key isEqualToString:kClassFilesKey])
        return withScriptExtensions(list);
    return list;
}

@end

@implementation KelOmnix

+ (void)load {
    if (!objc_lookUpClass("PCProject"))
        ZNLog("KelOmnix: this program has no class PCProject; the plug-in does nothing");
}

@end
