// The C library's regcomp/regexec, declared here rather than through
// <regex.h> (which must not meet the engine's header).  The layout and flag
// values are those of glibc on x86-64: regex_t is 64 bytes, regoff_t is
// int, REG_NEWLINE and REG_STARTEND are 4; a self-check on first use
// stops the benchmark if they do not hold.
#include "GlibcRegex.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

struct RegMatch {
    int rm_so;
    int rm_eo;
};

const int regNewline = 4;  // cflags
const int regStartEnd = 4; // eflags
const int regNoMatch = 1;

} // namespace

extern "C" {
int regcomp(void *preg, const char *pattern, int cflags);
int regexec(const void *preg, const char *string, size_t nmatch, RegMatch *pmatch, int eflags);
size_t regerror(int errcode, const void *preg, char *buffer, size_t size);
void regfree(void *preg);
}

struct GlibcPattern {
    // Room beyond the library's 64 bytes.
    alignas(16) unsigned char storage[256];
};

namespace {

void selfCheck() {
    static bool checked = false;
    if (checked)
        return;
    checked = true;
    GlibcPattern p;
    RegMatch m[2] = {{1, 5}, {0, 0}};
    bool ok = regcomp(p.storage, "a\\(b\\)", regNewline) == 0 &&
              regexec(p.storage, "xxabab", 2, m, regStartEnd) == 0 && m[0].rm_so == 2 &&
              m[0].rm_eo == 4 && m[1].rm_so == 3 && m[1].rm_eo == 4;
    regfree(p.storage);
    if (!ok) {
        fprintf(stderr, "the C library's regex interface is not the one declared here\n");
        abort();
    }
}

} // namespace

GlibcPattern *glibcCompile(const char *pattern, std::string *error) {
    selfCheck();
    GlibcPattern *p = new GlibcPattern;
    int code = regcomp(p->storage, pattern, regNewline);
    if (code == 0)
        return p;
    char text[256];
    regerror(code, p->storage, text, sizeof text);
    *error = text;
    delete p;
    return nullptr;
}

void glibcFree(GlibcPattern *pattern) {
    if (!pattern)
        return;
    regfree(pattern->storage);
    delete pattern;
}

bool glibcSearch(GlibcPattern *pattern, const char *text, int length, int from, int *start,
                 int *end) {
    RegMatch m = {from, length};
    int code = regexec(pattern->storage, text, 1, &m, regStartEnd);
    if (code == regNoMatch || code != 0)
        return false;
    *start = m.rm_so;
    *end = m.rm_eo;
    return true;
}
