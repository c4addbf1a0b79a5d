/*
 * Writes the core's typedef table to the file named by its argument: one
 * "name encoding" line per Foundation or C library type that declarations
 * may name, each encoding as this compiler writes it for the installed
 * GNUstep and C library headers.  Names of several words have '~' for each
 * blank.  The first name given for an encoding is the one the core prints
 * for it.
 */
#import <Foundation/Foundation.h>

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <wchar.h>

#define TYPE(name) fprintf(out, "%s %s\n", #name, @encode(name))
#define TAG(tag) fprintf(out, "struct~%s %s\n", #tag, @encode(struct tag))
// A structure scripts only point at: its tag alone, as the headers name it.
#define OPAQUE(name) opaque(out, #name, @encode(name))

static void opaque(FILE *out, const char *name, const char *encoding) {
    const char *members = strchr(encoding, '=');
    int tag = members ? (int)(members - encoding) : (int)strlen(encoding) - 1;
    fprintf(out, "%s %.*s}\n", name, tag, encoding);
}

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
    fprintf(out,
            "# Foundation and C library typedefs, generated from the headers at build time.\n");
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
    // The C library's, so that prototypes read as its manual pages write them.
    TYPE(size_t);
    TYPE(ssize_t);
    TYPE(ptrdiff_t);
    TYPE(off_t);
    TYPE(intptr_t);
    TYPE(uintptr_t);
    TYPE(int8_t);
    TYPE(int16_t);
    TYPE(int32_t);
    TYPE(int64_t);
    TYPE(uint8_t);
    TYPE(uint16_t);
    TYPE(uint32_t);
    TYPE(uint64_t);
    TYPE(intmax_t);
    TYPE(uintmax_t);
    TYPE(wchar_t);
    OPAQUE(FILE);
    int failed = ferror(out);
    if (fclose(out) != 0 || failed) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
