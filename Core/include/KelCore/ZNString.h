/* String helpers of the core. */
#ifndef KELCORE_ZNSTRING_H
#define KELCORE_ZNSTRING_H

#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

/*
 * Glob-style matching: * any sequence, ? any character, [chars] with
 * ranges a-z, \x the character x.  Returns 1 when the whole string matches.
 */
ZN_EXPORT int ZNString_Match(const char *string, const char *pattern);

/* The part of the path after its last '/', and of that the part after its last backslash. */
ZN_EXPORT const char *ZNPath_BaseName(const char *path);

ZN_END_DECLS

#endif
