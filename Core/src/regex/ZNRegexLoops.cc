// Star loops, decided the first time the matcher reaches one.  A loop
// whose every iteration begins with a character that cannot begin what
// follows the loop never needs to give back: it keeps a single
// alternative, updated after each iteration (UpdateFailureJump).  Any
// other loop keeps one alternative per iteration (RepeatJump).  A loop over
// a single one-character item is counted instead (SimpleRepeat, or
// PossessiveRepeat when it never gives back).
#include "regex/ZNRegexPrivate.h"

#include <stdio.h>
#include <string.h>

namespace znre {

namespace {

bool isJump(int c) { return (c >= Jump && c <= DummyFailureJump) || c >= RepeatJump; }

bool isCharItem(int c) {
    return c == Set || c == Exact || c == AnyChar || c == SyntaxSpec || c == NotSyntaxSpec;
}

// The characters the one-character item at `at` accepts; false when the
// code there is not such an item.
bool itemChars(const unsigned char *code, int at, char *chars) {
    if (!isCharItem(code[at]))
        return false;
    for (int c = 0; c < 256; c++)
        chars[c] = itemAccepts(code, at, c);
    return true;
}

// Whether the code from `at` reaches the end through register marks and
// plain jumps only: it succeeds wherever it starts.
bool alwaysSucceeds(const unsigned char *code, int used, int at) {
    for (int steps = 0; steps <= used && at >= 0 && at < used; steps++) {
        switch (code[at]) {
        case End: return true;
        case StartMemory:
        case EndMemory: at += 2; break;
        case Jump: at = jumpTarget(code, at); break;
        default: return false;
        }
    }
    return false;
}

// Whether only one alternative per loop is needed: the body is straight
// code whose first consuming item cannot start the code after the loop,
// and that code cannot match empty anywhere (unless it always succeeds).
bool updatable(const unsigned char *code, int used, int body, int loopEnd, int exit) {
    char first[256] = {};
    bool haveFirst = false;
    for (int at = body; at < loopEnd;) {
        int c = code[at];
        int length = instructionLength(code, at);
        if (length == 0) {
            printf("regular-expression engine: unexpected code %d in a star loop\n", c);
            fflush(stdout);
            at++;
            continue;
        }
        if (isJump(c))
            return false;
        if (!haveFirst && !isAssertion(c) && c != StartMemory && c != EndMemory) {
            if (!itemChars(code, at, first))
                return false;
            haveFirst = true;
        }
        at += length;
    }
    if (!haveFirst)
        return false;
    char next[256] = {};
    int canBeNull = firstChars(code, used, exit, next);
    if (canBeNull == 1 && !alwaysSucceeds(code, used, exit))
        return false;
    for (int c = 0; c < 256; c++)
        if (first[c] && next[c])
            return false;
    return true;
}

} // namespace

void rewriteStarJump(re_pattern_buffer *buffer, int at) {
    unsigned char *code = (unsigned char *)buffer->buffer;
    int used = buffer->used;
    ZNRE_CHECK(at >= 0 && at + 3 <= used && code[at] == StarJump);
    int loop = jumpTarget(code, at);
    ZNRE_CHECK(loop >= 0 && loop + 3 <= at && code[loop] == FailureJump);
    int exit = at + 3;
    ZNRE_CHECK(jumpTarget(code, loop) == exit);
    int body = loop + 3;
    bool update = updatable(code, used, body, at, exit);
    if (isCharItem(code[body]) && body + instructionLength(code, body) == at) {
        code[loop] = update ? PossessiveRepeat : SimpleRepeat;
        code[at] = Jump;
    } else if (update) {
        code[at] = UpdateFailureJump;
        writeOffset(code + at + 1, body - (at + 3));
    } else {
        code[at] = RepeatJump;
    }
}

} // namespace znre
