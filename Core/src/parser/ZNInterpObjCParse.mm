// Importing declarations for scripts: .cfun files, headers and
// declaration text, and declaration text of classes and protocols.
#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNUnparse.h>
#import <KelCore/ZNInfo.h>

#include <objc/runtime.h>

namespace {

const int kDefineFlags = 119;
const int kDumpOnlyFlags = 136;

NSString *stringOf(ZNDStrHolder &ds) {
    return [NSString stringWithUTF8String:ds.c_str() ? ds.c_str() : ""];
}

BOOL isFile(NSString *path) {
    BOOL directory = NO;
    return
        [[NSFileManager defaultManager] fileExistsAtPath:path isDirectory:&directory] && !directory;
}

NSString *parseDeclarations(NSString *fileName, NSString *source, int flags) {
    ZNDStrHolder out;
    int failed =
        ZNParse_Declarations(ZNLang_ObjC, fileName ? [fileName fileSystemRepresentation] : nullptr,
                             source ? [source UTF8String] : nullptr, nullptr, &out, flags);
    NSString *result = stringOf(out);
    if (failed)
        [NSException raise:NSGenericException format:@"%@", result];
    return result;
}

} // namespace

@implementation ZNInterp (ObjCParse)

+ (void)_cimpFile:(NSString *)path {
    if (path)
        ZNCFun_AddPath(nullptr, [path fileSystemRepresentation]);
    ZNDStrHolder err;
    if (ZNCFun_LoadFiles(&err))
        [NSException raise:NSGenericException format:@"%@", stringOf(err)];
}

+ (void)cimpFile:(NSString *)path {
    [self _cimpFile:[[path stringByExpandingTildeInPath] stringByStandardizingPath]];
}

+ (void)cimpFromStandardPath:(NSString *)name {
    if (!name) {
        [self _cimpFile:nil];
        return;
    }
    NSString *path = [[name stringByExpandingTildeInPath] stringByStandardizingPath];
    if (isFile(path)) {
        [self _cimpFile:path];
        return;
    }
    NSString *base = [[name pathExtension] isEqualToString:@"cfun"]
                         ? [name stringByDeletingPathExtension]
                         : name;
    NSString *fileName = [base stringByAppendingPathExtension:@"cfun"];
    NSArray *libraries =
        NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSAllDomainsMask, YES);
    for (NSUInteger i = 0; i < [libraries count]; i++) {
        NSString *candidate = [[[[libraries objectAtIndex:i] stringByExpandingTildeInPath]
            stringByAppendingPathComponent:@"CFun"] stringByAppendingPathComponent:fileName];
        if (isFile(candidate)) {
            [self _cimpFile:candidate];
            return;
        }
    }
    NSMutableArray *bundles = [NSMutableArray arrayWithArray:[NSBundle allBundles]];
    [bundles addObjectsFromArray:[NSBundle allFrameworks]];
    for (NSUInteger i = 0; i < [bundles count]; i++) {
        NSString *resource = [[bundles objectAtIndex:i] pathForResource:base ofType:@"cfun"];
        if (resource) {
            [self _cimpFile:resource];
            return;
        }
    }
    [NSException raise:NSGenericException format:@"Cannot find %@.cfun", base];
}

+ (int)_defineFlags {
    return kDefineFlags;
}

+ (int)_dumpOnlyFlags {
    return kDumpOnlyFlags;
}

+ (NSString *)cincludeFile:(NSString *)path cppFlags:(NSString *)cppFlags flags:(int)flags {
    (void)cppFlags; // the header is parsed as it is: no preprocessor or other program runs
    if (![path isKindOfClass:[NSString class]]) {
        ZNAssert(!"a header path is a string");
        [NSException raise:NSGenericException format:@"a header path must be a string"];
    }
    return parseDeclarations(path, nil, flags);
}

+ (NSString *)cincludeFile:(NSString *)path cppFlags:(NSString *)cppFlags {
    return [self cincludeFile:path cppFlags:cppFlags flags:[self _defineFlags]];
}

+ (NSString *)cdefine:(NSString *)source flags:(int)flags {
    if (![source isKindOfClass:[NSString class]])
        [NSException raise:NSGenericException format:@"declaration text must be a string"];
    return parseDeclarations(nil, source, flags);
}

+ (NSString *)cdefine:(NSString *)source {
    return [self cdefine:source flags:[self _defineFlags]];
}

+ (NSString *)unparse:(id)object {
    ZNDStrHolder out;
    int failed = ZNUnparse_Object(ZNLang_ObjC, object, &out, ZNUNPARSE_PRETTY);
    if (failed < 0)
        failed = ZNUnparse_Class(ZNLang_ObjC, Nil, &out, ZNUNPARSE_PRETTY);
    NSString *result = stringOf(out);
    if (failed)
        [NSException raise:NSGenericException format:@"%@", result];
    return result;
}

- (NSString *)cincludeFile:(NSString *)path cppFlags:(NSString *)cppFlags {
    return [[self class] cincludeFile:path cppFlags:cppFlags];
}

- (NSString *)cdefine:(NSString *)source {
    return [[self class] cdefine:source];
}

- (NSString *)unparse:(id)object {
    return [[self class] unparse:object];
}

@end
