// Language names, extensions, the default interpreter by language name and
// evaluation of a file by its extension.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#import <KelCore/ZNInterp.h>

#include <objc/runtime.h>

namespace {
NSArray *availableNames = nil;
NSDictionary *namesByExtension = nil;
NSDictionary *extensionsByName = nil;
} // namespace

@implementation ZNInterp (LanguagesPrimitive)

+ (NSArray *)availableLanguageNames {
    if (!availableNames)
        availableNames = [[NSArray alloc] initWithObjects:ZNLanguagePython, ZNLanguageTcl,
                                                          ZNLanguagePerl, ZNLanguageWebScript, nil];
    return availableNames;
}

+ (NSDictionary *)languageNamesForDefaultLanguageExtensions {
    if (!namesByExtension)
        namesByExtension = [[NSDictionary alloc]
            initWithObjectsAndKeys:ZNLanguagePython, ZNLanguagePythonDefaultExtension,
                                   ZNLanguageTcl, ZNLanguageTclDefaultExtension, ZNLanguagePerl,
                                   ZNLanguagePerlDefaultExtension, ZNLanguageWebScript,
                                   ZNLanguageWebScriptDefaultExtension, nil];
    return namesByExtension;
}

+ (NSDictionary *)defaultExtensionsForLanguageNames {
    if (!extensionsByName)
        extensionsByName = [[NSDictionary alloc]
            initWithObjectsAndKeys:ZNLanguagePythonDefaultExtension, ZNLanguagePython,
                                   ZNLanguageTclDefaultExtension, ZNLanguageTcl,
                                   ZNLanguagePerlDefaultExtension, ZNLanguagePerl,
                                   ZNLanguageWebScriptDefaultExtension, ZNLanguageWebScript, nil];
    return extensionsByName;
}

@end

@implementation ZNInterp (Languages)

+ (NSString *)standardizeLanguageName:(NSString *)name {
    // A script's word for the language may name a class as well (the
    // WebScript framework's class WebScript): the class stands for its name.
    if (name && class_isMetaClass(object_getClass(name)) && !class_isMetaClass((Class)name))
        name = [NSString stringWithUTF8String:class_getName((Class)name)];
    if (![name isKindOfClass:[NSString class]])
        return nil;
    if ([name hasPrefix:@"Kel"])
        name = [name substringFromIndex:3];
    if ([[self defaultExtensionsForLanguageNames] objectForKey:name])
        return name;
    NSString *lower = [name lowercaseString];
    if ([lower isEqualToString:@"python"])
        return ZNLanguagePython;
    if ([lower isEqualToString:@"pl"])
        return ZNLanguagePerl;
    if ([lower isEqualToString:@"wos"])
        return ZNLanguageWebScript;
    NSArray *names = [self availableLanguageNames];
    NSUInteger count = [names count];
    for (NSUInteger i = 0; i < count; i++) {
        NSString *candidate = [names objectAtIndex:i];
        if ([[candidate lowercaseString] isEqualToString:lower])
            return candidate;
    }
    return nil;
}

+ (NSString *)languageNameForExtension:(NSString *)extension {
    return extension ? [[self languageNamesForDefaultLanguageExtensions] objectForKey:extension]
                     : nil;
}

+ (NSString *)defaultExtensionForLanguageName:(NSString *)name {
    NSString *standard = [self standardizeLanguageName:name];
    return standard ? [[self defaultExtensionsForLanguageNames] objectForKey:standard] : nil;
}

- (NSString *)defaultExtension {
    return [[self class] defaultExtensionForLanguageName:[self languageName]];
}

+ (id)getDefaultInterpForLanguageName:(NSString *)name {
    NSString *standard = [self standardizeLanguageName:name];
    if (![ZNInterp loadLanguageName:standard])
        // A name that is no language is reported as given.
        [NSException raise:NSGenericException
                    format:@"could not load Kel%@ framework", standard ? standard : name];
    Class cls = [self getClassForLanguageName:standard];
    if (!cls)
        [NSException raise:NSInternalInconsistencyException
                    format:@"no interpreter class for %@", standard];
    id interp = [(id)cls getDefaultInterp];
    if (!interp)
        [NSException raise:NSGenericException
                    format:@"could not get default interpreter for %@", standard];
    return interp;
}

+ (id)evalFile:(NSString *)path {
    if (ZN_TRACING)
        ZNTraceLog("Eval file %s... ", [[path description] UTF8String]);
    if (!path || ![[NSFileManager defaultManager] fileExistsAtPath:path])
        [NSException raise:NSGenericException format:@"no file %@", path];
    NSString *language =
        [self standardizeLanguageName:[self languageNameForExtension:[path pathExtension]]];
    if (!language)
        [NSException raise:NSGenericException format:@"cannot figure language for %@", path];
    ZNInterp *interp = [self getDefaultInterpForLanguageName:language];
    return [interp evalFile:path];
}

@end
