// The image for a class, without linking AppKit: NSImage is found by name.
#import <Foundation/Foundation.h>

#include <KelCore/ZNValue.h>

#include <objc/runtime.h>

// What is sent to NSImage and its instances.
@protocol ZNImageMessages
+ (id)imageNamed:(NSString *)name;
- (id)initByReferencingFile:(NSString *)path;
- (BOOL)setName:(NSString *)name;
@end

extern "C" id ZNImage_ForClass(Class cls, NSString *name) {
    Class imageClass = objc_lookUpClass("NSImage");
    if (!imageClass)
        return nil;
    if (!name)
        name = cls ? [(id)cls description] : nil;
    if (!name)
        return nil;
    id<ZNImageMessages> image = [(Class<ZNImageMessages>)imageClass imageNamed:name];
    if (image || !cls)
        return image;
    NSString *path = [[NSBundle bundleForClass:cls] pathForResource:name ofType:@"tiff"];
    if (!path)
        return nil;
    image = [(id<ZNImageMessages>)[(id)imageClass alloc] initByReferencingFile:path];
    if (!image)
        return nil;
    // Registered for the process: the registration keeps it.
    [image setName:name];
    return image;
}
