// Class autoload from WebScript files "<class name>.wos" in the
// interpreter's library directories.
#import <KelWebScript/ZNKelWebScriptInterp.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelWebScript/KelWebScript.h>

#include <ctype.h>

namespace {
bool sLoading; // a load runs: nested lookups answer Nil

// The name becomes a path component: letters, digits and "_" only.
bool isIdentifier(NSString *name) {
    const char *p = [name UTF8String];
    if (!p || !*p || isdigit((unsigned char)*p))
        return false;
    for (; *p; p++)
        if (!isalnum((unsigned char)*p) && *p != '_')
            return false;
    return true;
}
} // namespace

@implementation ZNKelWebScriptInterp (LoadClass)

- (Class)loadClassName:(NSString *)name {
    if (sLoading || !isIdentifier(name))
        return Nil;
    sLoading = true;
    Class result = Nil;
    NSFileManager *files = [NSFileManager defaultManager];
    NSArray *directories = [[[self libPath] copy] autorelease];
    for (NSUInteger i = 0; i < [directories count]; i++) {
        NSString *path = [[[directories objectAtIndex:i] stringByAppendingPathComponent:name]
            stringByAppendingPathExtension:ZNLanguageWebScriptDefaultExtension];
        BOOL isDirectory = NO;
        if (![files fileExistsAtPath:path isDirectory:&isDirectory] || isDirectory)
            continue;
        ZNKelWebScriptInterp *me = self;
        if (id raised = ZNGuard([&] { [me evalFile:path]; }))
            ZNLang_Warning([self _languageTable], "%s %s", [[[raised name] description] UTF8String],
                           [[[raised reason] description] UTF8String]);
        result = NSClassFromString(name);
        break;
    }
    sLoading = false;
    return result;
}

@end

Class KelWebScript_LoadClass(const char *name) {
    if ([ZNKelWebScriptInterp _isStartingDefaultInterp])
        return Nil;
    // Lookups come from anywhere, also from the run time: nothing raised
    // passes out of here.
    ZNKelWebScriptInterp *interp = nil;
    if (id raised = ZNGuard([&] { interp = [ZNKelWebScriptInterp getDefaultInterp]; })) {
        static bool told;
        if (!told)
            ZNLang_Warning(ZNLang_ObjC, "no WebScript class autoload: %s",
                           [[[raised reason] description] UTF8String]);
        told = true;
        return Nil;
    }
    if (!interp) {
        ZNAssertFailed(__FILE__, __LINE__);
        return Nil;
    }
    NSString *string = name ? [NSString stringWithUTF8String:name] : nil;
    Class cls = Nil;
    if (string)
        ZNGuard([&] { cls = [interp loadClassName:string]; });
    return cls;
}
