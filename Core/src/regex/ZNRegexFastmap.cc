// The first-character map of a program: which characters can start a
// match, and whether a match can be empty.
#include "regex/ZNRegexPrivate.h"

#include <stdlib.h>
#include <string.h>

namespace znre {

namespace {

// A stack of program offsets and a mark per offset: on the C stack for
// small programs, in one heap block beyond.
class Walk {
  public:
    // Up to 511 program bytes stay on the C stack, because used + 1 entries must fit smallStack_;
    // from 512 on, one zeroed heap block holds both parts. When that allocation fails, marks_
    // stays null, and ok() must be asked before any other call.
    explicit Walk(int used) : used_(used) {
        if (used > (int)(sizeof smallMarks_ * 8) || used + 1 > smallStackSize) {
            // The stack follows the marks, at an int's alignment.
            size_t marks = ((size_t)used + 7) / 8;
            // For 600 bytes the marks take 75 bytes, rounded up to 76 where an int is aligned to
            // 4, so that stack_ never points at a misaligned int.
            marks = (marks + alignof(int) - 1) / alignof(int) * alignof(int);
            heap_ = (unsigned char *)calloc(1, marks + ((size_t)used + 1) * sizeof(int));
            if (heap_) {
                marks_ = heap_;
                stack_ = (int *)(heap_ + marks);
            }
        } else {
            memset(smallMarks_, 0, sizeof smallMarks_);
            marks_ = smallMarks_;
            stack_ = smallStack_;
        }
    }
    ~Walk() { free(heap_); }
    Walk(const Walk &) = delete;
    Walk &operator=(const Walk &) = delete;

    bool ok() const { return marks_ != nullptr; }
    // Marks `at`; false when it was marked before.
    bool visit(int at) {
        ZNRE_CHECK(at >= 0 && at < used_);
        // Offset 13, for example, is bit 5 of byte 1.
        unsigned char bit = (unsigned char)(1 << (at & 7));
        if (marks_[at >> 3] & bit)
            return false;
        marks_[at >> 3] |= bit;
        return true;
    }
    // Every offset is pushed at most once (it is marked when popped, and a
    // failure jump pushes its target once), so used + 1 entries suffice.
    void push(int at) {
        ZNRE_CHECK(depth_ <= used_);
        stack_[depth_++] = at;
    }
    bool pop(int *at) {
        if (depth_ == 0)
            return false;
        *at = stack_[--depth_];
        return true;
    }

  private:
    static const int smallStackSize = 512;
    int used_;
    int depth_ = 0;
    unsigned char smallMarks_[512];
    int smallStack_[smallStackSize];
    unsigned char *heap_ = nullptr;
    unsigned char *marks_ = nullptr;
    int *stack_ = nullptr;
};

void markAll(char *map) { memset(map, 1, 256); }

} // namespace

// Answers 0 when each way through the program needs a character, 1 when a match can be empty, and
// 2 when the only such way found runs into an Eol. Entries of `map` are only ever set, so the
// caller clears it first. Without memory for the walk the answer is the widest one: every
// character, possibly empty.
int firstChars(const unsigned char *code, int used, int start, char *map) {
    Walk walk(used);
    if (!walk.ok()) {
        markAll(map);
        return 1;
    }
    int canBeNull = 0;
    walk.push(start);
    int at;
    while (walk.pop(&at)) {
        for (bool going = true; going;) {
            // Stopping at an offset seen before is what ends the walk in a loop, whose jump leads
            // back to code already followed.
            if (!walk.visit(at))
                break;
            switch (code[at]) {
            case End:
                canBeNull = 1;
                going = false;
                break;
            case Eol:
                map['\n'] = 1;
                // A 1 from another path is stronger and must not be lowered to 2.
                if (canBeNull == 0)
                    canBeNull = 2;
                going = false;
                break;
            case Set:
                for (int c = 0; c < 256; c++)
                    if (code[at + 1 + (c >> 3)] & (1 << (c & 7)))
                        map[c] = 1;
                going = false;
                break;
            case Exact:
                map[code[at + 1]] = 1;
                going = false;
                break;
            case AnyChar:
                for (int c = 0; c < 256; c++)
                    if (c != '\n')
                        map[c] = 1;
                going = false;
                break;
            case StartMemory:
            case EndMemory: at += 2; break;
            case MatchMemory:
                // The text of the group is unknown before matching, and it may be empty, so
                // nothing can be ruled out.
                markAll(map);
                canBeNull = 1;
                going = false;
                break;
            case Jump:
            case StarJump:
            case RepeatJump:
            case UpdateFailureJump:
            case DummyFailureJump: at = jumpTarget(code, at); break;
            case FailureJump:
            case SimpleRepeat:
            case PossessiveRepeat:
                // Both ways count: the target waits on the stack while this path goes on behind
                // the three-byte jump.
                walk.push(jumpTarget(code, at));
                at += 3;
                break;
            case SyntaxSpec:
            case NotSyntaxSpec: {
                bool want = code[at] == SyntaxSpec;
                for (int c = 0; c < 256; c++)
                    if ((code[at + 1] == wordClass && isWordChar(c)) == want)
                        map[c] = 1;
                going = false;
                break;
            }
            default:
                if (!isAssertion(code[at]))
                    fail("impossible code in program", __FILE__, __LINE__);
                // An assertion consumes nothing, so what follows it supplies the first character.
                // Ignoring its condition can only make the map too wide, which costs a wasted
                // attempt but loses no match.
                at++;
            }
        }
    }
    return canBeNull;
}

} // namespace znre

// Does nothing without a map to fill or when the map is already marked accurate, so whoever
// changes the program must clear fastmap_accurate to get a new one.
extern "C" void znre_compile_fastmap(struct re_pattern_buffer *buffer) {
    ZNRE_CHECK(buffer);
    if (!buffer->fastmap || buffer->fastmap_accurate)
        return;
    ZNRE_CHECK(buffer->used > 0 && buffer->buffer);
    const unsigned char *code = (const unsigned char *)buffer->buffer;
    memset(buffer->fastmap, 0, 256);
    buffer->can_be_null = (char)znre::firstChars(code, buffer->used, 0, buffer->fastmap);
    // Only the very first code counts: a Bol behind a StartMemory leaves the anchor at 0.
    buffer->anchor = code[0] == znre::Bol ? 1 : code[0] == znre::BegBuf ? 2 : 0;
    buffer->fastmap_accurate = 1;
}
