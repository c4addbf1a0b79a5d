// The matcher: runs a program at a position of a two-piece text,
// backtracking through a stack of alternatives.  One matcher serves every
// position a search tries.
#pragma once

#include "regex/ZNRegexPrivate.h"

namespace znre {

class Matcher {
  public:
    Matcher(re_pattern_buffer *b, const unsigned char *s1, int size1, const unsigned char *s2,
            int size2, int mstop);
    ~Matcher();
    Matcher(const Matcher &) = delete;
    Matcher &operator=(const Matcher &) = delete;

    // The length of the match at `start` (ending by mstop), -1, or -2 when
    // the failure stack is exhausted or the runs so far failed too many
    // times.
    int run(int start, znre_registers *out);

  private:
    // An alternative: go on at `prog` with the text at `pos`.  A marker
    // (the first iteration of a + loop) is passed over when popped; a
    // repeat stands for the positions pos - 1 down to `low` in turn.
    enum Kind { Plain, Marker, Repeat };
    struct Alternative {
        int pos;
        int prog;
        int kind;
        int low;
        int below; // the next slot down with the same prog, or -1
    };
    static const int frameAlternatives = 128;
    static const int heapAlternatives = 4100;
    static const int savedRegisters = 2 * (ZNRE_NREGS - 1);

    re_pattern_buffer *b_;
    const unsigned char *code_;
    int used_;
    const unsigned char *s1_, *s2_;
    int size1_, total_, mstop_;
    bool switchable_;
    const unsigned char *end1_, *end2_;
    const unsigned char *tr_;
    bool saving_;
    long failureBudget_;    // failed steps per search (znre_set_failure_budget)
    long failures_ = 0;     // failed steps of the runs so far
    long allowance_ = 0;    // what the positions tried add to the budget
    int registerCount_ = 0; // the highest register the program names

    // The text position as a pointer into the current piece; p_ == pend_
    // only at mstop.
    const unsigned char *p_ = nullptr, *pend_ = nullptr;
    bool inFirst_ = true;

    int start_[ZNRE_NREGS];
    int end_[ZNRE_NREGS];

    Alternative frame_[frameAlternatives];
    int frameRegisters_[frameAlternatives][savedRegisters];
    Alternative *stack_ = frame_;
    int (*registers_)[savedRegisters] = frameRegisters_;
    Alternative *heap_ = nullptr;
    int (*heapRegisters_)[savedRegisters] = nullptr;
    int capacity_ = frameAlternatives;
    int depth_ = 0;
    // Per program offset, the topmost slot whose prog it is (-1 for none),
    // kept from the first loop that asks for it: nested loops would
    // otherwise search the whole stack at each iteration.
    int *topOf_ = nullptr;

    int charAt(int i) const { return i < size1_ ? s1_[i] : s2_[i - size1_]; }
    int pos() const { return inFirst_ ? (int)(p_ - s1_) : size1_ + (int)(p_ - s2_); }
    void setPos(int pos);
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
    bool push(int pos, int prog, int kind, int low = 0);
    void pop();
    int topmost(int prog);
    void saveRegisters(int slot);
    void restoreRegisters(int slot);
    void repeatItem(int item);
    bool backtrack(int *pc);
};

} // namespace znre
