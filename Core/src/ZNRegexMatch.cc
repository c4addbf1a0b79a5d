// The matcher: runs a program at one position of a two-piece text,
// backtracking through a stack of alternatives.
//
// An alternative is {text position, program position, marker}; a program
// that records registers also saves them with each alternative, so that
// backtracking restores them.  A marker alternative (pushed for the first
// iteration of a + loop) is passed over when popped.
#include "ZNRegexPrivate.h"

#include <stdlib.h>
#include <string.h>

namespace {

using namespace znre;

// Alternatives live in the Matcher itself up to this depth, so shallow backtracking allocates
// nothing; beyond it push moves them once to a heap block.
const int frameAlternatives = 128;
// The final limit: once this many are stacked, push fails and the match ends with -2 instead of
// growing further.
const int heapAlternatives = 4100;
// Register 0 is left out: it is the whole match, which run computes at End from its start and the
// current position.
const int savedRegisters = 2 * (ZNRE_NREGS - 1);

struct Alternative {
    int pos;
    int prog;
    int marker;
};
static_assert(sizeof(Alternative) * heapAlternatives == 49200, "12-byte alternatives");

// A saved row holds the starts of registers 1 and up, then their ends; save and restore must agree
// on that order.
struct Registers {
    int start[ZNRE_NREGS];
    int end[ZNRE_NREGS];
    void save(int *to) const {
        memcpy(to, start + 1, sizeof(int) * (ZNRE_NREGS - 1));
        memcpy(to + ZNRE_NREGS - 1, end + 1, sizeof(int) * (ZNRE_NREGS - 1));
    }
    void restore(const int *from) {
        memcpy(start + 1, from, sizeof(int) * (ZNRE_NREGS - 1));
        memcpy(end + 1, from + ZNRE_NREGS - 1, sizeof(int) * (ZNRE_NREGS - 1));
    }
};

const unsigned char emptyText[1] = {0};

// Holds the state of one match. run does not reset depth_, so each match needs a fresh Matcher.
class Matcher {
  public:
    // mstop counts over both pieces. With size1 5, size2 4 and mstop 7, total_ is 9, switchable_
    // is true and end2_ lies 2 bytes into the second piece. With mstop 5 the match never enters
    // the second piece.
    Matcher(re_pattern_buffer *b, const unsigned char *s1, int size1, const unsigned char *s2,
            int size2, int mstop)
        : b_(b), s1_(s1 ? s1 : emptyText), s2_(s2 ? s2 : emptyText), size1_(size1),
          total_(size1 + size2), mstop_(mstop), switchable_(mstop > size1),
          end2_(s2_ + (mstop > size1 ? mstop - size1 : 0)),
          tr_(b->translate ? b->translate : identity), saving_(b->uses_registers) {}
    ~Matcher() {
        free(heap_);
        free(heapRegisters_);
    }
    Matcher(const Matcher &) = delete;
    Matcher &operator=(const Matcher &) = delete;

    int run(int pos, znre_registers *out);

  private:
    re_pattern_buffer *b_;
    const unsigned char *s1_, *s2_;
    int size1_, total_, mstop_;
    bool switchable_;
    const unsigned char *end2_;
    const unsigned char *tr_;
    bool saving_;

    // The text position as a pointer into the current piece; p_ == pend_
    // only at mstop.
    const unsigned char *p_ = nullptr, *pend_ = nullptr;
    bool inFirst_ = true;

    Registers regs_;

    Alternative frame_[frameAlternatives];
    int frameRegisters_[frameAlternatives][savedRegisters];
    Alternative *stack_ = frame_;
    int (*registers_)[savedRegisters] = frameRegisters_;
    Alternative *heap_ = nullptr;
    int (*heapRegisters_)[savedRegisters] = nullptr;
    int capacity_ = frameAlternatives;
    int depth_ = 0;

    // Reads by position over both pieces, without regard to mstop, so that anchors and word tests
    // can look at the neighbours of the current position. The caller keeps i between 0 and total_
    // - 1.
    int charAt(int i) const { return i < size1_ ? s1_[i] : s2_[i - size1_]; }
    int pos() const { return inFirst_ ? (int)(p_ - s1_) : size1_ + (int)(p_ - s2_); }
    // A position equal to size1_ belongs to the second piece when the match may go there;
    // otherwise it is the end of the first, where p_ equals pend_.
    void setPos(int pos) {
        if (pos < size1_ || !switchable_) {
            inFirst_ = true;
            p_ = s1_ + pos;
            pend_ = s1_ + (switchable_ ? size1_ : mstop_);
            normalize();
        } else {
            inFirst_ = false;
            p_ = s2_ + (pos - size1_);
            pend_ = end2_;
        }
    }
    // Crosses to the second piece as soon as the first is used up. This lets the instructions take
    // p_ == pend_ as the end of the text without asking which piece they are in.
    void normalize() {
        if (p_ == pend_ && inFirst_ && switchable_) {
            inFirst_ = false;
            p_ = s2_;
            pend_ = end2_;
        }
    }
    void advance() {
        ++p_;
        normalize();
    }
    bool push(int pos, int prog, int marker);
};

// Saves an alternative and, when the program uses registers, their present values in the same row.
// False means that the heap block is full too or could not be allocated; a block already obtained
// is left to the destructor.
bool Matcher::push(int pos, int prog, int marker) {
    if (depth_ == capacity_) {
        if (heap_ || !(heap_ = (Alternative *)malloc(sizeof(Alternative) * heapAlternatives)))
            return false;
        if (saving_ && !(heapRegisters_ = (int(*)[savedRegisters])malloc(
                             sizeof(int) * savedRegisters * heapAlternatives)))
            return false;
        memcpy(heap_, frame_, sizeof frame_);
        if (saving_)
            memcpy(heapRegisters_, frameRegisters_, sizeof frameRegisters_);
        stack_ = heap_;
        registers_ = heapRegisters_;
        capacity_ = heapAlternatives;
    }
    stack_[depth_] = {pos, prog, marker};
    if (saving_)
        regs_.save(registers_[depth_]);
    depth_++;
    return true;
}

// Interprets the program from `start` and returns the length of the first match that reaches End
// (possibly 0), -1 when no alternative is left, or -2 when push fails. `out` is written only on a
// match.
int Matcher::run(int start, znre_registers *out) {
    const unsigned char *code = (const unsigned char *)b_->buffer;
    const int used = b_->used;
    for (int r = 0; r < ZNRE_NREGS; r++)
        regs_.start[r] = regs_.end[r] = -1;
    setPos(start);
    int pc = 0;

    for (;;) {
        ZNRE_CHECK(pc >= 0 && pc < used);
        switch (code[pc]) {
        case End: {
            int length = pos() - start;
            if (out) {
                out->start[0] = start;
                out->end[0] = start + length;
                for (int r = 1; r < ZNRE_NREGS; r++) {
                    // A group counts only when both its ends were recorded; otherwise both are
                    // reported as -1.
                    bool took = saving_ && regs_.start[r] >= 0 && regs_.end[r] >= 0;
                    out->start[r] = took ? regs_.start[r] : -1;
                    out->end[r] = took ? regs_.end[r] : -1;
                }
            }
            return length;
        }
        case Bol: {
            int at = pos();
            if (at != 0 && charAt(at - 1) != '\n')
                goto fail;
            pc++;
            continue;
        }
        case Eol: {
            int at = pos();
            // Tests against total_, not mstop: a match stopped at 7 in a text of 9 is at a line
            // end only if the character at 7 is a newline.
            if (at != total_ && charAt(at) != '\n')
                goto fail;
            pc++;
            continue;
        }
        case Set: {
            if (p_ == pend_)
                goto fail;
            int c = tr_[*p_];
            // The instruction is its code and a 32-byte bitmap, 33 bytes in all. For 'a' (97) this
            // tests bit 1 of bitmap byte 12, which is code[pc + 13].
            if (!(code[pc + 1 + (c >> 3)] & (1 << (c & 7))))
                goto fail;
            advance();
            pc += 33;
            continue;
        }
        case Exact:
            if (p_ == pend_ || tr_[*p_] != code[pc + 1])
                goto fail;
            advance();
            pc += 2;
            continue;
        case AnyChar:
            if (p_ == pend_ || tr_[*p_] == '\n')
                goto fail;
            advance();
            pc++;
            continue;
        case StartMemory:
            regs_.start[code[pc + 1] % ZNRE_NREGS] = pos();
            pc += 2;
            continue;
        case EndMemory:
            regs_.end[code[pc + 1] % ZNRE_NREGS] = pos();
            pc += 2;
            continue;
        case MatchMemory: {
            int r = code[pc + 1] % ZNRE_NREGS;
            int from = regs_.start[r], to = regs_.end[r];
            if (from < 0 || to < 0 || !saving_)
                goto fail;
            for (int i = from; i < to; i++) {
                // Both sides are translated, so a back reference compares as the rest of the
                // pattern does. Text consumed before a mismatch needs no undoing, as popping an
                // alternative sets the position anew.
                if (p_ == pend_ || tr_[*p_] != tr_[charAt(i)])
                    goto fail;
                advance();
            }
            pc += 2;
            continue;
        }
        case Jump:
            pc = jumpTarget(code, pc);
            continue;
        case StarJump:
            // pc stays where it is, so the next turn runs the instruction that the rewrite put
            // here.
            rewriteStarJump(b_, pc);
            continue;
        case FailureJump:
            // Going on with the next instruction is tried first; the jump target is taken only if
            // that fails later.
            if (!push(pos(), jumpTarget(code, pc), 0))
                return -2;
            pc += 3;
            continue;
        // Moves the loop's alternative to the current position instead of pushing another, so the
        // stack does not grow with each iteration. Clearing the marker makes it a real way out,
        // now that an iteration is done.
        case UpdateFailureJump: {
            ZNRE_CHECK(depth_ > 0);
            Alternative &top = stack_[depth_ - 1];
            top.pos = pos();
            top.marker = 0;
            if (saving_)
                regs_.save(registers_[depth_ - 1]);
            pc = jumpTarget(code, pc);
            continue;
        }
        case DummyFailureJump: {
            // The loop's FailureJump follows; its target is the loop's exit.
            int loop = pc + 3;
            ZNRE_CHECK(loop + 3 <= used && code[loop] == FailureJump);
            // The marker gives the end of the first iteration an entry to update or to find by its
            // exit, yet backtracking cannot use it to leave the loop with no iteration done.
            if (!push(pos(), jumpTarget(code, loop), 1))
                return -2;
            pc = jumpTarget(code, pc);
            continue;
        }
        case RepeatJump: {
            // An iteration that consumed nothing ends the loop, and the
            // registers keep the last iteration that consumed text (a +
            // loop's first iteration counts in any case).
            int exit = pc + 3;
            int at = pos();
            int i = depth_ - 1;
            // The body may have stacked alternatives of its own above the loop's, so the newest
            // one leading to this exit is searched for; its position is where the iteration began.
            // If (a*)* has taken "aa", the next iteration begins and ends at 2: the registers go
            // back to group 1 as 0 to 2, and the loop is left.
            while (i >= 0 && stack_[i].prog != exit)
                i--;
            if (i >= 0 && stack_[i].pos == at) {
                if (saving_ && !stack_[i].marker)
                    regs_.restore(registers_[i]);
                pc = exit;
            } else {
                pc = jumpTarget(code, pc);
            }
            continue;
        }
        case BegBuf:
            if (pos() != 0)
                goto fail;
            pc++;
            continue;
        case EndBuf:
            if (pos() != total_)
                goto fail;
            pc++;
            continue;
        case WordBeg:
        case WordEnd:
        case WordBound:
        case NotWordBound: {
            // Positions outside the text count as having no word character. Both ends of the text
            // are always a WordBound and never a NotWordBound, even beside a blank; inside "ab",
            // position 1 has word characters on both sides and is a NotWordBound.
            int at = pos();
            bool before = at > 0 && isWordChar(tr_[charAt(at - 1)]);
            bool after = at < total_ && isWordChar(tr_[charAt(at)]);
            bool ok;
            switch (code[pc]) {
            case WordBeg:
                ok = after && !before;
                break;
            case WordEnd:
                ok = before && !after;
                break;
            case WordBound:
                ok = at == 0 || at == total_ || before != after;
                break;
            default:
                ok = at != 0 && at != total_ && before == after;
                break;
            }
            if (!ok)
                goto fail;
            pc++;
            continue;
        }
        case SyntaxSpec:
        case NotSyntaxSpec: {
            if (p_ == pend_)
                goto fail;
            // For a class other than wordClass this is false, so SyntaxSpec fails and
            // NotSyntaxSpec accepts any character.
            bool word = code[pc + 1] == wordClass && isWordChar(tr_[*p_]);
            if (word != (code[pc] == SyntaxSpec))
                goto fail;
            advance();
            pc += 2;
            continue;
        }
        default:
            // This calls the function fail; the label below has the same name, but labels have a
            // name space of their own.
            fail("impossible code in program", __FILE__, __LINE__);
        }

    fail:
        // Drops markers until a real alternative turns up, then resumes there with the position
        // and registers it was saved with.
        for (;;) {
            if (depth_ == 0)
                return -1;
            --depth_;
            if (stack_[depth_].marker)
                continue;
            setPos(stack_[depth_].pos);
            pc = stack_[depth_].prog;
            if (saving_)
                regs_.restore(registers_[depth_]);
            break;
        }
    }
}

} // namespace

extern "C" int znre_match_pattern_2(struct re_pattern_buffer *buffer, const char *string1,
                                    int size1, const char *string2, int size2, int pos,
                                    struct znre_registers *registers, int mstop) {
    ZNRE_CHECK(buffer && buffer->buffer && buffer->used > 0);
    ZNRE_CHECK(pos >= 0 && size1 >= 0 && size2 >= 0 && mstop >= 0);
    // The first comparison must stay in front: it keeps size1 + size2 from overflowing an int,
    // here and in the Matcher. It relies on size2 having been found not negative above.
    ZNRE_CHECK(size1 <= INT32_MAX - size2 && mstop <= size1 + size2 && pos <= mstop);
    ZNRE_CHECK((string1 || size1 == 0) && (string2 || size2 == 0));
    Matcher matcher(buffer, (const unsigned char *)string1, size1, (const unsigned char *)string2,
                    size2, mstop);
    return matcher.run(pos, registers);
}

extern "C" int znre_match_pattern(struct re_pattern_buffer *buffer, const char *string, int size,
                                  int pos, struct znre_registers *registers) {
    // With mstop equal to size, the match stays in the first piece and the null second piece is
    // not read.
    return znre_match_pattern_2(buffer, string, size, nullptr, 0, pos, registers, size);
}
