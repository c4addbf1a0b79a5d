/*
 * Writes the core's typedef table to the file named by its argument: one
 * "name encoding" line per Foundation type that declarations may name,
 * each encoding as this compiler writes it for the installed GNUstep
 * headers.  Names of several words have '~' for each blank.  The first
 * name given for an encoding is the one the core prints for it.
 */
#import <Foundation/Foundation.h>

#include <stdio.h>

#define TYPE(name) fprintf(out, "%s %s\n", #name, @encode(name))
#define TAG(tag) fprintf(out, "struct~%s %s\n", #tag, @encode(struct tag))

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s table-file\n", argv[0]);
        return 2;
    }
    FILE *out = fopen(argv[1], "w");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    fprintf(out, "# Foundation typedefs, generated from the GNUstep headers at build time.\n");
    TYPE(BOOL);
    TYPE(NSInteger);
    TYPE(NSUInteger);
    TYPE(NSTimeInterval);
    TYPE(CGFloat);
    TYPE(unichar);
    TYPE(NSStringEncoding);
    TYPE(NSComparisonResult);
    TYPE(NSStringCompareOptions);
    TYPE(NSSearchPathDirectory);
    TYPE(NSSearchPathDomainMask);
    TYPE(NSPropertyListFormat);
    TYPE(NSRange);
    TYPE(NSPoint);
    TYPE(NSSize);
    TYPE(NSRect);
    TYPE(NSRectEdge);
    TYPE(NSEdgeInsets);
    TYPE(NSRangePointer);
    TYPE(NSPointPointer);
    TYPE(NSSizePointer);
    TYPE(NSRectPointer);
    TYPE(NSPointArray);
    TYPE(NSSizeArray);
    TYPE(NSRectArray);
    TYPE(NSZone);
    TYPE(NSExceptionName);
    TYPE(NSNotificationName);
    TYPE(NSRunLoopMode);
    TAG(_NSRange);
    TAG(_NSPoint);
    TAG(_NSSize);
    TAG(_NSRect);
    TAG(_NSZone);
    int failed = ferror(out);
    if (fclose(out) != 0 || failed) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
