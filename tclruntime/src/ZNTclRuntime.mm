#import <TclNest/ZNTclRuntime.h>

#include "ZNConfigLookup.h"

#include <cstdlib>
#include <cstring>

char *ZNTclRuntime_LibraryDirectory;
char *ZNTclRuntime_AutoPathDirectory;
char *ZNTclRuntime_PkgPathDirectory;

static ZNTclRuntime *sShared;

// "~" first, then dollar references; a heap copy that lives for the process.
static char *ExpandedCopy(NSString *text) {
    if (![text isKindOfClass:[NSString class]])
        text = [text description];
    NSString *expanded =
        znconfig::expand([text stringByExpandingTildeInPath], znconfig::settings());
    const char *c = [expanded fileSystemRepresentation];
    if (!c)
        return NULL;
    size_t n = strlen(c);
    char *copy = static_cast<char *>(malloc(n + 1));
    memcpy(copy, c, n + 1);
    return copy;
}

@implementation ZNTclRuntime

+ (id)tclRuntime {
    if (!sShared)
        sShared = [[self alloc] init];
    return sShared;
}

- (id)init {
    if (!(self = [super init]))
        return nil;
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    NSString *dir = znconfig::libraryPath("Frameworks/TclNest.framework", [self class]);
    id plist = dir ? znconfig::plist(dir, @"Info") : nil;
    NSDictionary *info = [plist isKindOfClass:[NSDictionary class]] ? (NSDictionary *)plist : nil;

    id library = [info objectForKey:@"LIBRARY"];
    if (!library && dir)
        library = [NSString stringWithFormat:@"%@/Resources/library", dir];
    if (library)
        libraryDirectory = ExpandedCopy(library);
    id autoPath = [info objectForKey:@"LIBPATH"];
    if (autoPath)
        autoPathDirectory = ExpandedCopy(autoPath);
    id pkgPath = [info objectForKey:@"PACKAGE_PATH"];
    if (pkgPath)
        pkgPathDirectory = ExpandedCopy(pkgPath);
    [pool release];

    ZNTclRuntime_LibraryDirectory = libraryDirectory;
    ZNTclRuntime_AutoPathDirectory = autoPathDirectory;
    ZNTclRuntime_PkgPathDirectory = pkgPathDirectory;
    return self;
}

- (const char *)tclLibraryDirectory {
    return libraryDirectory;
}
- (const char *)tclAutoPathDirectory {
    return autoPathDirectory;
}
- (const char *)tclPkgPathDirectory {
    return pkgPathDirectory;
}

@end
