// The C library's POSIX regcomp/regexec, for comparison with the core's
// engine.  This interface names none of the library's types: the engine's
// header and <regex.h> both define struct re_pattern_buffer.
#pragma once

#include <string>

struct GlibcPattern;

// Compiles a basic regular expression with REG_NEWLINE (. [^...] ^ $
// treat the newline as the engine does); null with the message otherwise.
GlibcPattern *glibcCompile(const char *pattern, std::string *error);
void glibcFree(GlibcPattern *pattern);
// The first match at or after `from` in text[0, length), seen in the
// context of the whole text: true with its offsets.
bool glibcSearch(GlibcPattern *pattern, const char *text, int length, int from, int *start,
                 int *end);
