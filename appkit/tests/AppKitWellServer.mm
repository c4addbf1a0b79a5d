// The other process of the object-well tests: publishes a mutable array as
// a well would, prints its drop text, and reports when the array changes.
#import <AppKit/AppKit.h>

#include <KelAppKit/KelAppKit.h>
#include <KelCore/KelCore.h>

#include <cstdio>
#include <cstdlib>

// Takes what a well writes, without the pasteboard server.
@interface KelFakePasteboard : NSObject {
  @public
    NSMutableDictionary *strings;
}
@end

@implementation KelFakePasteboard
- (NSInteger)declareTypes:(NSArray *)types owner:(id)owner {
    (void)types, (void)owner;
    strings = [[NSMutableDictionary alloc] init];
    return 1;
}
- (BOOL)setString:(NSString *)string forType:(NSString *)type {
    [strings setObject:string forKey:type];
    return YES;
}
@end

@interface KelWellServer : NSObject {
  @public
    NSMutableArray *array;
}
- (void)watch;
@end

@implementation KelWellServer
- (void)watch {
    if ([array count] > 0) {
        printf("SEEN: %s\n", [[array componentsJoinedByString:@","] UTF8String]);
        fflush(stdout);
        exit(0);
    }
    [self performSelector:@selector(watch) withObject:nil afterDelay:0.02];
}
@end

// With an argument ("hold") it only serves, for 5 s.
int main(int argc, char **argv) {
    (void)argv;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    KelAppKit_Init();
    [NSApplication sharedApplication];
    KelWellServer *server = [[KelWellServer alloc] init];
    server->array = [[NSMutableArray alloc] init];
    ZNObjectWell *well = [[ZNObjectWell alloc] initWithFrame:NSMakeRect(0, 0, 40, 40)];
    [well setDragObject:server->array];
    KelFakePasteboard *pboard = [[KelFakePasteboard alloc] init];
    [well writeDragDataForEvent:nil pboard:(NSPasteboard *)pboard];
    printf("TEXT: %s\n", [[pboard->strings objectForKey:ZNObjectPboardType] UTF8String]);
    fflush(stdout);
    if (argc < 2)
        [server performSelector:@selector(watch) withObject:nil afterDelay:0.02];
    [[NSRunLoop currentRunLoop]
        runUntilDate:[NSDate dateWithTimeIntervalSinceNow:argc < 2 ? 30 : 5]];
    printf("TIMEOUT\n");
    [pool release];
    return 1;
}
