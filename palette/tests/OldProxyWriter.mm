// Writes an archive of an interpreter object in the old format (version
// 509): the nib proxy's data, its language, interpreter name and start-up
// code, then its flags, which say that the code is kept in the file named
// after the interpreter ("Startup") beside the nib.
#import <Foundation/Foundation.h>
#import <KelAppKit/KelAppKit.h>
#import <KelAppKit/ZNNibObjects.h>

#include <cstdio>

@interface KelOldProxy : NSObject
@end

@implementation KelOldProxy
- (Class)classForArchiver {
    return [ZNInterpNibProxy class];
}
- (void)encodeWithCoder:(NSCoder *)coder {
    [coder encodeObject:nil];
    [coder encodeObject:@"Tcl"];
    [coder encodeObject:@"Startup"];
    [coder encodeObject:nil];
    unsigned int flags = ZNNibProxyDefault | ZNNibProxyInFile;
    [coder encodeValueOfObjCType:@encode(unsigned int) at:&flags];
}
@end

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: OldProxyWriter file\n");
        return 2;
    }
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    [ZNInterpNibProxy setVersion:509];
    KelOldProxy *proxy = [[[KelOldProxy alloc] init] autorelease];
    BOOL written = [NSArchiver archiveRootObject:proxy
                                          toFile:[NSString stringWithUTF8String:argv[1]]];
    [pool release];
    return written ? 0 : 1;
}
