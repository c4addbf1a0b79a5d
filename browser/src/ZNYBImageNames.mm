// The names of the files the named-image search reads, listed once.

#include "ZNYBImageNames.h"

#import <GNUstepGUI/GSTheme.h>

#include <mutex>

namespace {
std::mutex sImageNamesLock;
NSMutableSet *sImageFileNames = nil;
id sImageNamesTheme = nil;

// Each entry's name without its extension, and those of the folders below
// it to the depth given.
void addImageFileNames(NSMutableSet *names, NSString *folder, int depth) {
    if (!folder)
        return;
    NSFileManager *files = [NSFileManager defaultManager];
    NSArray *entries = [files directoryContentsAtPath:folder];
    for (NSUInteger i = 0; i < [entries count]; i++) {
        NSString *entry = [entries objectAtIndex:i];
        [names addObject:[entry stringByDeletingPathExtension]];
        BOOL isFolder = NO;
        NSString *path = [folder stringByAppendingPathComponent:entry];
        if (depth > 0 && [files fileExistsAtPath:path isDirectory:&isFolder] && isFolder)
            addImageFileNames(names, path, depth - 1);
    }
}

// A bundle's own folder with its localized folders, and its resources with
// every folder in them.
void addBundleImageNames(NSMutableSet *names, NSBundle *bundle) {
    if (!bundle)
        return;
    NSString *root = [bundle bundlePath];
    addImageFileNames(names, root, 0);
    NSArray *entries = [[NSFileManager defaultManager] directoryContentsAtPath:root];
    for (NSUInteger i = 0; i < [entries count]; i++)
        if ([[[entries objectAtIndex:i] pathExtension] isEqual:@"lproj"])
            addImageFileNames(names,
                              [root stringByAppendingPathComponent:[entries objectAtIndex:i]], 0);
    addImageFileNames(names, [bundle resourcePath], 1);
    addImageFileNames(names, [root stringByAppendingPathComponent:@"Resources"], 1);
}

NSMutableSet *imageFileNames() {
    id theme = [GSTheme theme];
    if (sImageFileNames && theme == sImageNamesTheme)
        return sImageFileNames;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    NSMutableSet *names = [[NSMutableSet alloc] init];
    addBundleImageNames(names, [NSBundle mainBundle]);
    NSBundle *themeBundle = [theme bundle];
    addImageFileNames(names,
                      [[themeBundle bundlePath] stringByAppendingPathComponent:@"ThemeImages"], 2);
    addImageFileNames(
        names, [[themeBundle resourcePath] stringByAppendingPathComponent:@"ThemeImages"], 2);
    NSArray *libraries =
        NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSAllDomainsMask, YES);
    for (NSUInteger i = 0; i < [libraries count]; i++)
        addImageFileNames(
            names, [[libraries objectAtIndex:i] stringByAppendingPathComponent:@"Images"], 1);
    // The other names the search maps to the platform's own, both ways.
    NSString *table = [NSBundle pathForLibraryResource:@"nsmapping"
                                                ofType:@"strings"
                                           inDirectory:@"Images"];
    id mapping =
        table ? [[NSString stringWithContentsOfFile:table] propertyListFromStringsFileFormat] : nil;
    if ([mapping isKindOfClass:[NSDictionary class]]) {
        [names addObjectsFromArray:[mapping allKeys]];
        [names addObjectsFromArray:[mapping allValues]];
    }
    [sImageFileNames release];
    sImageFileNames = names;
    [theme retain];
    [sImageNamesTheme release];
    sImageNamesTheme = theme;
    [pool release];
    return sImageFileNames;
}

// An image of the platform holds the name when no other does: asking to
// take it tells whether one is registered, and it is given back at once.
BOOL isRegisteredImageName(NSString *name) {
    static NSImage *probe = [[NSImage alloc] initWithSize:NSMakeSize(1, 1)];
    if (![probe setName:name])
        return YES;
    [probe setName:nil];
    return NO;
}
} // namespace

BOOL ZNYB_ImageMayBeNamed(NSString *name) {
    if (![name isKindOfClass:[NSString class]] || ![name length])
        return NO;
    // A name with an extension is searched with that type only.
    if ([[name pathExtension] length])
        return YES;
    std::lock_guard<std::mutex> hold(sImageNamesLock);
    if (isRegisteredImageName(name))
        return YES;
    return [imageFileNames() containsObject:name];
}
