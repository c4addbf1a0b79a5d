// The matcher.  A program that records registers saves them with each
// alternative, so that backtracking restores them.
#include "regex/ZNRegexMatcher.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace znre {

namespace {

// Stands in for a null string, so that p_ and the end pointers are always real addresses that can
// be compared.
const unsigned char emptyText[1] = {0};

// Failed steps per search (or match), beyond kFailuresPerPosition for
// each position tried: past them, nested loops give up.  A budget per
// position would let a search of n positions fail n times as often.
constexpr long kDefaultFailureBudget = 10000000;
constexpr long kFailuresPerPosition = 64;
// Each Matcher reads this once, when it is built, so a change affects later matchers and not one
// already running. Relaxed order is enough because no other data depends on the value.
std::atomic<long> failureBudget{kDefaultFailureBudget};

// Whether the FailureJump at `at` with that target begins a star loop: the
// code before the target jumps back to it (or, rewritten, into its body).
bool isLoopStart(const unsigned char *code, int at, int target) {
    // A loop's closing jump takes three bytes and sits right before the exit. With the FailureJump
    // at 10 and its target at 23, the closing jump is at 20; it leads to 10, or to 13 once
    // rewriteStarJump has made it an UpdateFailureJump.
    int back = target - 3;
    if (back <= at)
        return false;
    int c = code[back];
    if (c != StarJump && c != RepeatJump && c != UpdateFailureJump)
        return false;
    int to = jumpTarget(code, back);
    return to == at || to == at + 3;
}

} // namespace

// Characters are consumed only up to mstop, which is split here into one end per string: with
// size1 5 and mstop 8, end1_ is 5 bytes into the first string and end2_ 3 bytes into the second.
// total_ keeps the full length, which the assertions use.
Matcher::Matcher(re_pattern_buffer *b, const unsigned char *s1, int size1, const unsigned char *s2,
                 int size2, int mstop)
    : b_(b), code_((const unsigned char *)b->buffer), used_(b->used), s1_(s1 ? s1 : emptyText),
      s2_(s2 ? s2 : emptyText), size1_(size1), total_(size1 + size2), mstop_(mstop),
      switchable_(mstop > size1), end1_(s1_ + (mstop > size1 ? size1 : mstop)),
      end2_(s2_ + (mstop > size1 ? mstop - size1 : 0)), tr_(b->translate ? b->translate : identity),
      saving_(b->uses_registers), failureBudget_(failureBudget.load(std::memory_order_relaxed)) {
    // Finds the highest register the program names, so that each alternative saves and restores no
    // more than that. The modulo is the same one run() applies, and an unknown code of length 0 is
    // stepped over by one byte so the scan always ends.
    for (int at = 0; saving_ && at < used_;) {
        int c = code_[at];
        if ((c == StartMemory || c == EndMemory || c == MatchMemory) && at + 1 < used_ &&
            code_[at + 1] % ZNRE_NREGS > registerCount_)
            registerCount_ = code_[at + 1] % ZNRE_NREGS;
        int length = instructionLength(code_, at);
        at += length ? length : 1;
    }
}

Matcher::~Matcher() {
    free(heap_);
    free(heapRegisters_);
    free(topOf_);
}

// A position equal to size1_ belongs to the second string if mstop reaches into it; otherwise it
// is the end of the first.
void Matcher::setPos(int pos) {
    if (pos < size1_ || !switchable_) {
        inFirst_ = true;
        p_ = s1_ + pos;
        pend_ = end1_;
        normalize();
    } else {
        inFirst_ = false;
        p_ = s2_ + (pos - size1_);
        pend_ = end2_;
    }
}

// A slot holds the starts first and the ends from index ZNRE_NREGS - 1 on: if ZNRE_NREGS were 10,
// start 1 would go to index 0 and end 1 to index 9. Register 0 is left out, since run() derives it
// from the match itself. restoreRegisters relies on the same layout.
void Matcher::saveRegisters(int slot) {
    int *to = registers_[slot];
    for (int r = 1; r <= registerCount_; r++) {
        to[r - 1] = start_[r];
        to[ZNRE_NREGS - 2 + r] = end_[r];
    }
}

void Matcher::restoreRegisters(int slot) {
    const int *from = registers_[slot];
    for (int r = 1; r <= registerCount_; r++) {
        start_[r] = from[r - 1];
        end_[r] = from[ZNRE_NREGS - 2 + r];
    }
}

// 128 alternatives in the matcher itself, then one heap block of 4100 with
// the first 128 copied; beyond that the match fails with -2.
bool Matcher::push(int pos, int prog, int kind, int low) {
    if (depth_ == capacity_) {
        if (heap_)
            return false;
        heap_ = (Alternative *)malloc(sizeof(Alternative) * heapAlternatives);
        if (!heap_)
            return false;
        if (saving_) {
            heapRegisters_ =
                (int(*)[savedRegisters])malloc(sizeof(int) * savedRegisters * heapAlternatives);
            if (!heapRegisters_)
                return false;
            memcpy(heapRegisters_, frameRegisters_, sizeof frameRegisters_);
        }
        memcpy(heap_, frame_, sizeof frame_);
        stack_ = heap_;
        registers_ = heapRegisters_;
        capacity_ = heapAlternatives;
    }
    int below = -1;
    // Once topmost() has built topOf_, each push links the new slot to the earlier one with the
    // same prog, and pop() undoes the link. Changing depth_ in any other way would leave topOf_
    // pointing at dead slots.
    if (topOf_ && prog >= 0 && prog < used_) {
        below = topOf_[prog];
        topOf_[prog] = depth_;
    }
    stack_[depth_] = {pos, prog, kind, low, below};
    if (saving_)
        saveRegisters(depth_);
    depth_++;
    return true;
}

// The slot's contents stay in place after this, and backtrack() still reads its prog and
// registers; they hold until the next push.
void Matcher::pop() {
    depth_--;
    const Alternative &a = stack_[depth_];
    if (topOf_ && a.prog >= 0 && a.prog < used_)
        topOf_[a.prog] = a.below;
}

// The topmost slot whose prog is `prog`, or -1.
int Matcher::topmost(int prog) {
    if (!topOf_ && prog >= 0 && prog < used_) {
        topOf_ = (int *)malloc(sizeof(int) * (size_t)used_);
        if (topOf_) {
            for (int at = 0; at < used_; at++)
                topOf_[at] = -1;
            for (int i = 0; i < depth_; i++) {
                Alternative &a = stack_[i];
                a.below = -1;
                if (a.prog >= 0 && a.prog < used_) {
                    a.below = topOf_[a.prog];
                    topOf_[a.prog] = i;
                }
            }
        }
    }
    if (topOf_)
        return prog >= 0 && prog < used_ ? topOf_[prog] : -1;
    int i = depth_ - 1;
    while (i >= 0 && stack_[i].prog != prog)
        i--;
    return i;
}

// Takes every character the item accepts.
void Matcher::repeatItem(int item) {
    // memchr looks at raw bytes, so this way is open only without translation; a table could map
    // another byte to a newline or a newline to something else.
    if (code_[item] == AnyChar && tr_ == identity) {
        while (p_ != pend_) {
            const void *newline = memchr(p_, '\n', (size_t)(pend_ - p_));
            if (newline) {
                p_ = (const unsigned char *)newline;
                return;
            }
            p_ = pend_;
            // The loop goes on if this leaves p_ short of pend_, with text of the second string
            // still to take.
            normalize();
        }
        return;
    }
    while (p_ != pend_ && itemAccepts(code_, item, tr_[*p_]))
        advance();
}

// Pops to the next alternative; false when there is none.
bool Matcher::backtrack(int *pc) {
    while (depth_ > 0) {
        int slot = depth_ - 1;
        Alternative &a = stack_[slot];
        if (a.kind == Marker) {
            pop();
            continue;
        }
        int pos = a.pos;
        if (a.kind == Repeat) {
            // The next position back; when the code after the loop starts
            // with a character, only positions that hold it.
            pos--;
            if (code_[a.prog] == Exact)
                while (pos >= a.low && tr_[charAt(pos)] != code_[a.prog + 1])
                    pos--;
            if (pos < a.low) {
                pop();
                continue;
            }
            a.pos = pos;
            // The lowest position is the last one, so the slot goes now and later failures reach
            // the alternative below it.
            if (pos == a.low)
                pop();
        } else {
            pop();
        }
        setPos(pos);
        *pc = a.prog;
        if (saving_)
            restoreRegisters(slot);
        return true;
    }
    return false;
}

// Tries a match at `start` alone and returns its length, which may be 0, or -1 when there is none,
// or -2 when the stack or the failure budget is exhausted. The first way that reaches End wins,
// even if another would be longer.
int Matcher::run(int start, znre_registers *out) {
    const unsigned char *code = code_;
    for (int r = 0; r < ZNRE_NREGS; r++)
        start_[r] = end_[r] = -1;
    // Popping one by one, rather than setting depth_ to 0, brings topOf_ back to -1 throughout for
    // the next run of the same matcher.
    while (depth_ > 0)
        pop();
    setPos(start);
    int pc = 0;
    // Failures are not reset here, so the budget is shared by all runs of one matcher; three runs
    // add 192 to it.
    allowance_ += kFailuresPerPosition;

    for (;;) {
        ZNRE_CHECK(pc >= 0 && pc < used_);
        switch (code[pc]) {
        case End: {
            int length = pos() - start;
            if (out) {
                out->start[0] = start;
                out->end[0] = start + length;
                for (int r = 1; r < ZNRE_NREGS; r++) {
                    // A group counts only when both its ends were recorded; otherwise both are
                    // reported as -1.
                    bool took = saving_ && start_[r] >= 0 && end_[r] >= 0;
                    out->start[r] = took ? start_[r] : -1;
                    out->end[r] = took ? end_[r] : -1;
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
            // Compared with total_ and not mstop: a match stopped early still sees the character
            // behind the stop, so `$` does not hold merely because the search ends there.
            if (at != total_ && charAt(at) != '\n')
                goto fail;
            pc++;
            continue;
        }
        case Set: {
            if (p_ == pend_)
                goto fail;
            int c = tr_[*p_];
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
            start_[code[pc + 1] % ZNRE_NREGS] = pos();
            pc += 2;
            continue;
        case EndMemory:
            end_[code[pc + 1] % ZNRE_NREGS] = pos();
            pc += 2;
            continue;
        case MatchMemory: {
            int r = code[pc + 1] % ZNRE_NREGS;
            int from = start_[r], to = end_[r];
            // A reference to a group that has not been completed fails, while one to an empty
            // group succeeds without consuming anything.
            if (from < 0 || to < 0 || !saving_)
                goto fail;
            for (int i = from; i < to; i++) {
                if (p_ == pend_ || tr_[*p_] != tr_[charAt(i)])
                    goto fail;
                advance();
            }
            pc += 2;
            continue;
        }
        case Jump: pc = jumpTarget(code, pc); continue;
        // The jump is rewritten in the buffer itself and pc stays put, so the next turn executes
        // the new code. Later matches with this buffer find the decision already made.
        case StarJump: rewriteStarJump(b_, pc); continue;
        case FailureJump: {
            int target = jumpTarget(code, pc);
            // Outside star loops (whose alternatives the loop codes find on
            // the stack), a way that begins with a character other than the
            // next one is not taken.
            if (!isLoopStart(code, pc, target)) {
                if (code[target] == Exact && (p_ == pend_ || tr_[*p_] != code[target + 1])) {
                    pc += 3;
                    continue;
                }
                if (code[pc + 3] == Exact && (p_ == pend_ || tr_[*p_] != code[pc + 4])) {
                    pc = target;
                    continue;
                }
            }
            // The way straight on is tried first and the target kept for later, which is what
            // makes loops greedy and the first branch preferred.
            if (!push(pos(), target, Plain))
                return -2;
            pc += 3;
            continue;
        }
        case SimpleRepeat:
        case PossessiveRepeat: {
            int from = pos();
            repeatItem(pc + 3);
            int to = pos();
            int exit = jumpTarget(code, pc);
            // An alternative is needed only when there is something to give back; a loop that took
            // nothing has just the one way on.
            if (code[pc] == SimpleRepeat && to > from && !push(to, exit, Repeat, from))
                return -2;
            pc = exit;
            continue;
        }
        case UpdateFailureJump: {
            // The top slot must be this loop's own. It is, because rewriteStarJump chooses this
            // code only for bodies without jumps, which therefore push nothing. Moving the slot to
            // the current position replaces the older exits, and a Marker from a first iteration
            // becomes a real exit. The jump then enters the body directly, past the FailureJump,
            // so the stack doesn't grow with the iterations.
            ZNRE_CHECK(depth_ > 0);
            Alternative &top = stack_[depth_ - 1];
            top.pos = pos();
            top.kind = Plain;
            if (saving_)
                saveRegisters(depth_ - 1);
            pc = jumpTarget(code, pc);
            continue;
        }
        case DummyFailureJump: {
            // The loop's FailureJump (or its counted form) follows; its
            // target is the loop's exit.
            int loop = pc + 3;
            ZNRE_CHECK(loop + 3 <= used_ &&
                       (code[loop] == FailureJump || code[loop] == SimpleRepeat ||
                        code[loop] == PossessiveRepeat));
            if (!push(pos(), jumpTarget(code, loop), Marker))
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
            // The topmost slot with this exit was pushed when the current iteration began, so an
            // equal position means the iteration was empty. Without this test a loop whose body
            // can match nothing would go round forever.
            int i = topmost(exit);
            if (i >= 0 && stack_[i].pos == at) {
                if (saving_ && stack_[i].kind != Marker)
                    restoreRegisters(i);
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
            int at = pos();
            bool before = at > 0 && isWordChar(tr_[charAt(at - 1)]);
            bool after = at < total_ && isWordChar(tr_[charAt(at)]);
            bool ok;
            switch (code[pc]) {
            case WordBeg: ok = after && !before; break;
            case WordEnd: ok = before && !after; break;
            // Both ends of the text count as boundaries here whatever character is next to them,
            // and NotWordBound accordingly fails at both.
            case WordBound: ok = at == 0 || at == total_ || before != after; break;
            default: ok = at != 0 && at != total_ && before == after; break;
            }
            if (!ok)
                goto fail;
            pc++;
            continue;
        }
        case SyntaxSpec:
        case NotSyntaxSpec:
            if (p_ == pend_ || !itemAccepts(code, pc, tr_[*p_]))
                goto fail;
            advance();
            pc += 2;
            continue;
        default: fail("impossible code in program", __FILE__, __LINE__);
        }

    fail:
        // Nested loops over the same text (x**, \(x*\)*\(x*\)*) can try
        // exponentially many ways through it before they fail: past the
        // budget the match gives up as when the stack is full.
        if (++failures_ > failureBudget_ + allowance_)
            return -2;
        if (!backtrack(&pc))
            return -1;
    }
}

} // namespace znre

// Returns the previous budget, so a caller can put it back afterwards. Zero or a negative number
// restores the default.
extern "C" long znre_set_failure_budget(long steps) {
    return znre::failureBudget.exchange(steps > 0 ? steps : znre::kDefaultFailureBudget,
                                        std::memory_order_relaxed);
}

// Matches at `pos` only, over two strings treated as one text; positions and registers count from
// the start of the first. `registers` may be null.
extern "C" int znre_match_pattern_2(struct re_pattern_buffer *buffer, const char *string1,
                                    int size1, const char *string2, int size2, int pos,
                                    struct znre_registers *registers, int mstop) {
    ZNRE_CHECK(buffer && buffer->buffer && buffer->used > 0);
    ZNRE_CHECK(pos >= 0 && size1 >= 0 && size2 >= 0 && mstop >= 0);
    // The first test comes before the sum is formed, so size1 + size2 can't overflow an int.
    ZNRE_CHECK(size1 <= INT32_MAX - size2 && mstop <= size1 + size2 && pos <= mstop);
    ZNRE_CHECK((string1 || size1 == 0) && (string2 || size2 == 0));
    znre::Matcher matcher(buffer, (const unsigned char *)string1, size1,
                          (const unsigned char *)string2, size2, mstop);
    return matcher.run(pos, registers);
}

extern "C" int znre_match_pattern(struct re_pattern_buffer *buffer, const char *string, int size,
                                  int pos, struct znre_registers *registers) {
    // With mstop equal to the first string's size the matcher never switches to the second, empty
    // one.
    return znre_match_pattern_2(buffer, string, size, nullptr, 0, pos, registers, size);
}
