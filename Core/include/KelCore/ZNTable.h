/*
 * Table files: the one line syntax shared by .cfun files, typedef tables,
 * the constructor map and the selector map.
 */
#ifndef KELCORE_ZNTABLE_H
#define KELCORE_ZNTABLE_H

#include <KelCore/ZNDefs.h>
#include <KelCore/ZNDStr.h>

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reading modes: the low two bits of the flags, and the warning bit. */
enum {
    ZNTableEachWord = 0,      /* callback once per word after the key */
    ZNTableOneWord = 1,       /* exactly one word after the key */
    ZNTableOptionalThird = 2, /* one word and an optional third */
    ZNTableWarn = 4           /* errors are warnings, reading goes on */
};

/*
 * Called for each value of a line: (key, word, third word or null, error
 * string).  Returns 0, or 1 with a message appended to the error string.
 */
typedef int (*ZNTableFunction)(const char *key, const char *word, const char *third, ZNDStr *err);

/*
 * Opens and reads the table file at `path`; 0, or 1 with the message in
 * `err` (a warning when `err` is null).  A null callback prints each value.
 */
ZN_EXPORT int ZNTable_LoadFile(const char *path, int flags, ZNTableFunction function, ZNDStr *err);

/* Reads an open table file; `path` (or null for "?") names it in messages. */
ZN_EXPORT int ZNTable_ReadFile(FILE *file, const char *path, int firstLine, int flags,
                               ZNTableFunction function, ZNDStr *err);

#ifdef __cplusplus
}
#endif

#endif
