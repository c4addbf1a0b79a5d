// The table-file reader shared by .cfun files, typedef tables, the
// constructor map and the selector map.

#include <KelCore/ZNLog.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/ZNTable.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Reads text tables line by line and hands each key with its values to a callback, or prints them
// when there is none. ZNTable_LoadFile opens a file and passes it to ZNTable_ReadFile, which calls
// ZNTable_LoadFile again for an #include, so both share the flags, the callback and the error text
// through the whole nest. With ZNTableWarn a bad line is logged and skipped; without it the first
// one ends the reading with 1. A failed include ends it either way.
const int LINE_LIMIT = 999;
// A file that includes itself (directly or through others) stops here
// instead of recursing until the stack is gone.
const int INCLUDE_DEPTH_LIMIT = 16;
// Kept per thread, so that loads running on different threads do not use up each other's depth.
thread_local int includeDepth = 0;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Runs of blanks count as one separator, and blank text gives an empty list. ZNTable_ReadFile
// takes words[0] without asking, which holds because it has already passed over blank lines.
std::vector<std::string> splitWords(const char *text) {
    std::vector<std::string> words;
    const char *p = text;
    while (*p) {
        while (*p && isBlank(*p))
            p++;
        const char *start = p;
        while (*p && !isBlank(*p))
            p++;
        if (p > start)
            words.emplace_back(start, (size_t)(p - start));
    }
    return words;
}

// Replaces the error text with "path:line: old text".
void locate(ZNDStr *err, const char *path, int line) {
    // Copied first, since the text is about to be rebuilt in the same ZNDStr.
    std::string old = err->string;
    ZNDStr_SetLength(err, 0);
    ZNDStr_Appendf(err, "%s:%d: %s", path, line, old.c_str());
}

void warnAndClear(ZNDStr *err) {
    if (err->length > 0)
        ZNWarning("%s", err->string);
    // The writers append, so text left here would turn up in front of the next line's error.
    ZNDStr_SetLength(err, 0);
}

// The file an #include names: absolute names stay, others are taken
// relative to the including file's folder.
std::string includedPath(const char *including, const std::string &name) {
    if (!name.empty() && name[0] == '/')
        return name;
    // With "/a/b.tbl" including "c.tbl" the result is "/a/c.tbl". An including path without a
    // slash leaves the name relative to the current directory.
    const char *slash = strrchr(including, '/');
    if (!slash)
        return name;
    return std::string(including, (size_t)(slash - including)) + "/" + name;
}

enum LineKind { Ordinary, Comment, Include, BadInclude };

// Classifies a line beginning with '#'; `name` gets an include's file name.
LineKind hashLine(const char *line, std::string &name) {
    // Blanks may stand between '#' and the word, but the quote or '<' must follow "include" after
    // exactly one space; anything else is taken as a comment.
    const char *p = line + 1;
    while (*p == ' ' || *p == '\t')
        p++;
    if (strncmp(p, "include ", 8) != 0)
        return Comment;
    p += 8;
    char close;
    if (*p == '"')
        close = '"';
    else if (*p == '<')
        close = '>';
    else
        return Comment;
    const char *end = strchr(p + 1, close);
    if (!end)
        return BadInclude;
    name.assign(p + 1, (size_t)(end - p - 1));
    return Include;
}

// A nonzero return from the callback marks the word as refused; printing always counts as
// accepted.
int report(int (*function)(const char *, const char *, const char *, ZNDStr *), const char *key,
           const char *word, const char *third, ZNDStr *err, const char *path, int line) {
    if (function)
        return function(key, word, third, err);
    printf("%s:%d: %s %s %s\n", path, line, key, word, third ? third : "");
    return 0;
}

} // namespace

extern "C" ZN_EXPORT int ZNTable_LoadFile(const char *path, int flags, ZNTableFunction function,
                                          ZNDStr *err) {
    if (!path)
        path = "";
    FILE *file = fopen(path, "r");
    if (!file) {
        if (err)
            ZNDStr_VAppend(err, "cannot open file '", path, "'", (char *)nullptr);
        else
            ZNWarning("cannot open file '%s'", path);
        return 1;
    }
    if (ZN_TRACING)
        ZNTraceLog("loading table %s", path);
    int result = ZNTable_ReadFile(file, path, 0, flags, function, err);
    fclose(file);
    return result;
}

extern "C" ZN_EXPORT int ZNTable_ReadFile(FILE *file, const char *path, int firstLine, int flags,
                                          ZNTableFunction function, ZNDStr *err) {
    if (!file)
        return 1;
    if (!path)
        path = "?";
    // Without an error text from the caller, messages collect here and the warning flag is forced,
    // so that they are logged rather than lost.
    ZNDStrHolder local;
    if (!err) {
        err = local.get();
        flags |= ZNTableWarn;
    }
    const bool warn = (flags & ZNTableWarn) != 0;
    const int mode = flags & 3;
    int line = firstLine;
    char buffer[LINE_LIMIT + 1];
    while (fgets(buffer, sizeof buffer, file)) {
        line++;
        const char *text = buffer;
        while (isBlank(*text))
            text++;
        if (!*text)
            continue;
        if (*text == '#') {
            std::string name;
            LineKind kind = hashLine(text, name);
            if (kind == Comment)
                continue;
            if (kind == BadInclude) {
                ZNDStr_Appendf(err, "%s:%d: bad #include", path, line);
                if (!warn)
                    return 1;
                warnAndClear(err);
                continue;
            }
            std::string included = includedPath(path, name);
            if (includeDepth >= INCLUDE_DEPTH_LIMIT) {
                ZNDStr_Appendf(
                    err,
                    "%s:%d: #include \"%s\" nested more than %d deep (does a file include itself?)",
                    path, line, included.c_str(), INCLUDE_DEPTH_LIMIT);
                if (warn)
                    warnAndClear(err);
                return 1;
            }
            // Raised only around the nested load: the outermost file runs at 0, and an include met
            // at depth 16 is refused.
            includeDepth++;
            int failed = ZNTable_LoadFile(included.c_str(), flags, function, err);
            includeDepth--;
            if (failed) {
                if (warn)
                    warnAndClear(err);
                return 1;
            }
            continue;
        }
        // Only the start of the line is compared. It ends this file alone and counts as success,
        // so an including file goes on after its #include.
        if (strncmp(text, "__END__", 7) == 0)
            return 0;
        std::vector<std::string> words = splitWords(text);
        // The key and values point into `words`, which goes with this line, so a callback must
        // copy what it wants to keep.
        const char *key = words[0].c_str();
        size_t values = words.size() - 1;
        if (mode != ZNTableEachWord) {
            size_t allowed = mode == ZNTableOneWord ? 1 : 2;
            if (values == 0 || values > allowed) {
                ZNDStr_Appendf(err, "%s:%d: too many values", path, line);
                if (!warn)
                    return 1;
                warnAndClear(err);
                continue;
            }
            // In the two-value layout the second value is optional: "k a" passes null as the third
            // argument, "k a b" passes "b".
            const char *third = values == 2 ? words[2].c_str() : nullptr;
            if (report(function, key, words[1].c_str(), third, err, path, line)) {
                locate(err, path, line);
                if (!warn)
                    return 1;
                warnAndClear(err);
            }
            continue;
        }
        // "k a b c" makes three calls, (k, a), (k, b) and (k, c), and a key alone makes none. When
        // warnings are on, a refused word does not stop the ones after it.
        for (size_t i = 1; i < words.size(); i++) {
            if (report(function, key, words[i].c_str(), nullptr, err, path, line)) {
                locate(err, path, line);
                if (!warn)
                    return 1;
                warnAndClear(err);
            }
        }
    }
    // With ZNTableWarn this is also reached after refused lines, so 0 does not mean that each line
    // was accepted.
    return 0;
}
