// Compiled patterns for the regular-expression selectors, and the names
// those selectors publish.
#import <Foundation/Foundation.h>

#include <KelCore/ZNRegexCategories.h>

#include "regex/ZNRegexText.h"

#include <objc/runtime.h>
#include <stdlib.h>
#include <string.h>

#include <string>

id ZNRegexException = @"ZNRegexException";
id ZNRegexBeforePiece = @"ZNRegexBeforePiece";
id ZNRegexMiddlePiece = @"ZNRegexMiddlePiece";
id ZNRegexAfterPiece = @"ZNRegexAfterPiece";
id ZNRegexBeforeRangePiece = @"ZNRegexBeforeRangePiece";
id ZNRegexMiddleRangePiece = @"ZNRegexMiddleRangePiece";
id ZNRegexAfterRangePiece = @"ZNRegexAfterRangePiece";
id ZNRegexSubstringsPiece = @"ZNRegexSubstringsPiece";
id ZNRegexSubrangesPiece = @"ZNRegexSubrangesPiece";

namespace {

bool isPatternString(id object) {
    for (Class c = object_getClass(object); c; c = class_getSuperclass(c))
        if (c == [NSString class])
            return true;
    return false;
}

} // namespace

struct re_pattern_buffer *ZNRegex_New(id pattern, unsigned int options) {
    if (!pattern)
        [NSException raise:ZNRegexException format:@"ZNRegex_New(): nil regex string"];
    if (!isPatternString(pattern))
        [NSException raise:ZNRegexException
                    format:@"ZNRegex_New(): regex %@ is not a string", pattern];
    std::string bytes;
    ZNRegexText::encode((NSString *)pattern, &bytes);
    re_pattern_buffer *b = (re_pattern_buffer *)calloc(1, sizeof(re_pattern_buffer));
    unsigned char *translate = (unsigned char *)malloc(256);
    char *fastmap = (options & ZNRegexFastmap) ? (char *)malloc(256) : nullptr;
    if (!b || !translate || ((options & ZNRegexFastmap) && !fastmap)) {
        free(b);
        free(translate);
        free(fastmap);
        [NSException raise:ZNRegexException format:@"ZNRegex_New(): Out of memory"];
    }
    for (int c = 0; c < 256; c++)
        translate[c] = (unsigned char)((options & ZNRegexCaseInsensitive) && c >= 'A' && c <= 'Z'
                                           ? c - 'A' + 'a'
                                           : c);
    b->translate = translate;
    b->fastmap = fastmap;
    if (const char *error = znre_compile_pattern(bytes.data(), (int)bytes.size(), b)) {
        ZNRegex_Free(b);
        [NSException raise:ZNRegexException
                    format:@"ZNRegex_New(): Malformed regular expression '%@': %s", pattern, error];
    }
    if (fastmap)
        znre_compile_fastmap(b);
    return b;
}

void ZNRegex_Free(struct re_pattern_buffer *buffer) {
    if (!buffer)
        return;
    free(buffer->fastmap);
    free(buffer->buffer);
    free(buffer->translate);
    free(buffer);
}
