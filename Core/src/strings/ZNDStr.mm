// Dynamic strings: Tcl_DString semantics, formatted appending, splitting.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "strings/ZNStringsPrivate.h"

#include <ctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

extern "C" void ZNRaiseNoMemory(const char *what, size_t size) {
    [NSException raise:NSMallocException
                format:@"%s: cannot allocate %lu bytes", what, (unsigned long)size];
    abort(); // not reached
}

namespace {
// Makes room for `needed` bytes of text plus the NUL; `newSpace` is the new
// capacity.  Keeps the current text.
void growTo(ZNDStr *ds, size_t newSpace) {
    if (newSpace > (size_t)INT_MAX)
        ZNRaiseNoMemory("ZNDStr", newSpace);
    char *grown;
    if (ds->string == ds->staticSpace) {
        grown = (char *)malloc(newSpace);
        if (!grown)
            ZNRaiseNoMemory("ZNDStr", newSpace);
        memcpy(grown, ds->string, (size_t)ds->length + 1);
    } else {
        grown = (char *)realloc(ds->string, newSpace);
        if (!grown)
            ZNRaiseNoMemory("ZNDStr", newSpace);
    }
    ds->string = grown;
    ds->spaceAvl = (int)newSpace;
}

NSString *newFormatString(const char *format) {
    if (!format)
        format = "";
    NSString *s = [[NSString alloc] initWithUTF8String:format];
    if (!s) // not UTF-8: take the bytes one character each
        s = [[NSString alloc] initWithCString:format encoding:NSISOLatin1StringEncoding];
    return s;
}
} // namespace

extern "C" void ZNDStr_Init(ZNDStr *ds) {
    ds->string = ds->staticSpace;
    ds->length = 0;
    ds->spaceAvl = ZNDSTR_STATIC_SIZE;
    ds->staticSpace[0] = '\0';
}

extern "C" char *ZNDStr_Append(ZNDStr *ds, const char *text, int length) {
    if (length < 0)
        length = text ? (int)strnlen(text, INT_MAX) : 0;
    if (length == 0)
        return ds->string;
    size_t newLength = (size_t)ds->length + (size_t)length;
    if (newLength >= (size_t)ds->spaceAvl) {
        // The text may lie inside the buffer itself (appending a part of the
        // string to itself): keep its offset across the reallocation.
        uintptr_t begin = (uintptr_t)ds->string, at = (uintptr_t)text;
        bool inside = at >= begin && at < begin + (uintptr_t)ds->spaceAvl;
        size_t offset = inside ? (size_t)(at - begin) : 0;
        growTo(ds, newLength * 2 > (size_t)INT_MAX ? newLength + 1 : newLength * 2);
        if (inside)
            text = ds->string + offset;
    }
    memmove(ds->string + ds->length, text, (size_t)length);
    ds->length = (int)newLength;
    ds->string[newLength] = '\0';
    return ds->string;
}

extern "C" void ZNDStr_SetLength(ZNDStr *ds, int length) {
    if (length < 0)
        length = 0;
    if (length >= ds->spaceAvl) {
        // Doubling when growing by a little, the exact size when by a lot.
        size_t doubled = (size_t)ds->spaceAvl * 2;
        growTo(ds, (size_t)length < doubled ? doubled : (size_t)length + 1);
    }
    ds->length = length;
    ds->string[length] = '\0';
}

extern "C" void ZNDStr_Clear(ZNDStr *ds) {
    if (ds->string != ds->staticSpace)
        free(ds->string);
    ZNDStr_Init(ds);
}

extern "C" void ZNDStr_VAppendf(ZNDStr *ds, const char *format, va_list args) {
    // A pool of its own: the C text (and what %@ descriptions leave) goes
    // with it, also where the caller has no pool.
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    NSString *fmt = newFormatString(format);
    NSString *text = [[NSString alloc] initWithFormat:fmt arguments:args];
    [fmt release];
    NSUInteger bytes = [text lengthOfBytesUsingEncoding:NSUTF8StringEncoding];
    const char *utf8 = bytes ? [text UTF8String] : nullptr;
    if (utf8) {
        if (bytes > (NSUInteger)INT_MAX) {
            [text release];
            [pool release];
            ZNRaiseNoMemory("ZNDStr", (size_t)bytes);
        }
        ZNDStr_Append(ds, utf8, (int)bytes);
    }
    [text release];
    [pool release];
}

extern "C" void ZNDStr_Appendf(ZNDStr *ds, const char *format, ...) {
    va_list args;
    va_start(args, format);
    ZNDStr_VAppendf(ds, format, args);
    va_end(args);
}

extern "C" void ZNDStr_VAppend(ZNDStr *ds, ...) {
    if (!ds)
        return;
    va_list args;
    va_start(args, ds);
    while (const char *text = va_arg(args, const char *))
        ZNDStr_Append(ds, text, -1);
    va_end(args);
}

extern "C" int ZNDStr_SplitList(const char *text, int *argcPtr, char ***argvPtr) {
    if (!text)
        return 1;
    size_t length = strlen(text), spaces = 0;
    for (const char *p = text; *p; p++)
        if (isspace((unsigned char)*p))
            spaces++;
    // Room for (white space + 2) pointers, then the words' text.
    size_t pointerBytes = (spaces + 2) * sizeof(char *);
    size_t size = pointerBytes + length + 1;
    char **argv = (char **)malloc(size);
    if (!argv)
        ZNRaiseNoMemory("ZNDStr_SplitList", size);
    char *out = (char *)argv + pointerBytes;
    int argc = 0;
    const char *p = text;
    for (;;) {
        while (*p && isspace((unsigned char)*p))
            p++;
        if (!*p)
            break;
        argv[argc++] = out;
        while (*p && !isspace((unsigned char)*p))
            *out++ = *p++;
        *out++ = '\0';
    }
    argv[argc] = nullptr;
    *argcPtr = argc;
    *argvPtr = argv;
    return 0;
}

namespace {
// A heap dynamic string remembers the zone it came from.
struct HeapDStr {
    NSZone *zone;
    ZNDStr ds;
};
} // namespace

extern "C" ZNDStr *ZNDStr_New(void) {
    NSZone *zone = ZNZone_Temp ? (NSZone *)ZNZone_Temp : NSDefaultMallocZone();
    HeapDStr *block = (HeapDStr *)NSZoneMalloc(zone, sizeof(HeapDStr));
    block->zone = zone;
    ZNDStr_Init(&block->ds);
    return &block->ds;
}

extern "C" void ZNDStr_Dealloc(ZNDStr *ds) {
    if (!ds)
        return;
    ZNDStr_Clear(ds);
    HeapDStr *block = (HeapDStr *)((char *)ds - offsetof(HeapDStr, ds));
    NSZoneFree(block->zone, block);
}

extern "C" char *ZNDStr_String(ZNDStr *ds) { return ds ? ds->string : nullptr; }
