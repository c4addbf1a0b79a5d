// The application icon of a language: a "tiff" resource named after the
// interpreter class, in that class's bundle.
#include "KelAppKitPrivate.h"

#import <KelCore/ZNInterp.h>

@implementation ZNInterp (ApplicationIcon)

+ (void)setApplicationIcon {
    NSString *path = [[NSBundle bundleForClass:self] pathForResource:[self description]
                                                              ofType:@"tiff"];
    if (!path || !NSApp)
        return;
    ZNUnregisteredScope unregistered;
    NSImage *image = [[[NSImage alloc] initByReferencingFile:path] autorelease];
    [NSApp setApplicationIconImage:image];
}

@end
