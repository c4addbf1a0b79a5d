// The traditional one-pattern interface over one process-wide buffer.
#include "regex/ZNRegexPrivate.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

namespace {

re_pattern_buffer shared;
// Whether the buffer holds a pattern that compiled; a failed compile
// leaves a partial program that must not run.
bool compiled = false;

const char *const outOfMemory = "Out of memory";

} // namespace

extern "C" const char *re_comp(const char *text) {
    if (!text)
        return compiled ? nullptr : outOfMemory;
    if (!shared.fastmap && !(shared.fastmap = (char *)malloc(256)))
        return outOfMemory;
    size_t length = strlen(text);
    if (length > INT_MAX) {
        compiled = false;
        return "Regular expression too complex";
    }
    const char *error = znre_compile_pattern(text, (int)length, &shared);
    compiled = error == nullptr;
    return error;
}

extern "C" int re_exec(const char *text) {
    if (!compiled || !text)
        return 0;
    size_t length = strlen(text);
    if (length > INT_MAX)
        return 0;
    return znre_search_pattern(&shared, text, (int)length, 0, (int)length, nullptr) >= 0;
}
