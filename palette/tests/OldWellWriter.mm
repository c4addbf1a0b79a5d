// Writes an archive of an object well in the old format (version 500): its
// setup code, drag, dropped and auxiliary objects, then the three flags.
#import <AppKit/AppKit.h>
#import <KelAppKit/KelAppKit.h>
#import <KelCore/ZNExecutor.h>

@interface KelOldWell : NSButton
@end

@implementation KelOldWell
- (Class)classForArchiver {
    return [ZNObjectWell class];
}
- (void)encodeWithCoder:(NSCoder *)coder {
    [super encodeWithCoder:coder];
    ZNExecutor *setup = [[[ZNExecutor alloc] init] autorelease];
    [setup setSourceCode:@"set ::oldSetup 1"];
    [coder encodeObject:setup];
    [coder encodeObject:nil];
    [coder encodeObject:nil];
    [coder encodeObject:@"aux"];
    char source = 1, destination = 0, local = 1;
    [coder encodeValuesOfObjCTypes:"ccc", &source, &destination, &local];
}
@end

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: OldWellWriter file\n");
        return 2;
    }
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    [NSApplication sharedApplication];
    [ZNObjectWell setVersion:500];
    KelOldWell *well = [[[KelOldWell alloc] initWithFrame:NSMakeRect(0, 0, 48, 48)] autorelease];
    BOOL written = [NSArchiver archiveRootObject:well
                                          toFile:[NSString stringWithUTF8String:argv[1]]];
    [pool release];
    return written ? 0 : 1;
}
