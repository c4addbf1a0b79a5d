// The general pasteboard from the command line: "put <text>" makes it the
// pasteboard's string, "get" prints the string.
#import <AppKit/AppKit.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    int status = 2;
    if (argc == 3 && strcmp(argv[1], "put") == 0) {
        NSPasteboard *board = [NSPasteboard generalPasteboard];
        [board declareTypes:[NSArray arrayWithObject:NSStringPboardType] owner:nil];
        status = [board setString:[NSString stringWithUTF8String:argv[2]]
                          forType:NSStringPboardType]
                     ? 0
                     : 1;
    } else if (argc == 2 && strcmp(argv[1], "get") == 0) {
        NSString *text = [[NSPasteboard generalPasteboard] stringForType:NSStringPboardType];
        printf("%s\n", text ? [text UTF8String] : "(none)");
        status = 0;
    } else {
        fprintf(stderr, "usage: %s put <text> | get\n", argv[0]);
    }
    fflush(stdout);
    [pool release];
    return status;
}
