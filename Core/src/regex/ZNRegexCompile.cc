// The pattern compiler: pattern text to the engine's byte code.
//
// Operators are placed by precedence levels (end 0, closing group 1,
// alternation and line anchors 2 and 3, items 4).  starts[l] is where the
// construct now open at level l began; a token of a lower level closes the
// higher ones and patches their pending alternation jumps.  Postfix
// operators and alternation insert their jumps in front of the construct
// they apply to.
#include "regex/ZNRegexPrivate.h"

#include <stdlib.h>
#include <string.h>

namespace {

using namespace znre;

// Sizes outer_ and groupRegister_. An opening group is refused when depth_ + 1 reaches this, so at
// most 99 groups are open at once.
const int maxNesting = 100;
// Counts alternations still waiting for their end, not those of the whole pattern: closing a group
// gives its places in jumps_ back.
const int maxPendingJumps = 100;
const int levels = 5;
const int itemLevel = 4;

const char *const errPremature = "Regular expression ends prematurely";
const char *const errBadlyPlaced = "Badly placed special character";
const char *const errParenthesis = "Badly placed parenthesis";
const char *const errRegister = "Bad match register number";
const char *const errHex = "Bad hexadecimal number";
const char *const errComplex = "Regular expression too complex";
const char *const errMemory = "Out of memory";

struct Token {
    Op op;
    int ch; // the character of an ordinary token, the register of a back-reference
};

int hexValue(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The one-byte code of a token that compiles to nothing else.
unsigned char simpleCode(Op op) {
    switch (op) {
    case OpAnyChar: return AnyChar;
    case OpBol: return Bol;
    case OpEol: return Eol;
    case OpBegBuf: return BegBuf;
    case OpEndBuf: return EndBuf;
    case OpWordBeg: return WordBeg;
    case OpWordEnd: return WordEnd;
    case OpWordBound: return WordBound;
    default: return NotWordBound;
    }
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }

int controlEscape(int c) {
    switch (c) {
    case 'a':
    case 'A': return 7;
    case 'b':
    case 'B': return 8;
    case 'f':
    case 'F': return 12;
    case 'n':
    case 'N': return 10;
    case 'r':
    case 'R': return 13;
    case 't':
    case 'T': return 9;
    case 'v':
    case 'V': return 11;
    default: return -1;
    }
}

class Compiler {
  public:
    Compiler(const unsigned char *pattern, int size, re_pattern_buffer *buffer)
        : pat_(pattern), size_(size), b_(buffer), sx_(syntax()),
          tr_(buffer->translate ? buffer->translate : identity) {}

    const char *run();

  private:
    const unsigned char *pat_;
    int size_;
    int pos_ = 0;
    re_pattern_buffer *b_;
    const Syntax &sx_;
    const unsigned char *tr_;
    const char *error_ = nullptr;

    int starts_[levels] = {};
    int level_ = 0;
    // The starts_ of the enclosing construct, saved for each open group and restored when it
    // closes.
    int outer_[maxNesting][levels];
    // 0 marks a group that got no register because they had run out; it still groups, but no
    // memory codes are emitted for it.
    int groupRegister_[maxNesting];
    int depth_ = 0;
    int nextRegister_ = 1;
    // Code positions of the pending jumps, in ascending order. closeJumps depends on that order,
    // since it stops at the first one before its limit.
    int jumps_[maxPendingJumps];
    int numJumps_ = 0;
    bool beginning_ = true;

    unsigned char *code() { return (unsigned char *)b_->buffer; }
    bool reserve(int n);
    // Does no bounds check: the bytes must have been reserved before.
    void emit1(int c) { code()[b_->used++] = (unsigned char)c; }
    bool emit(int c) { return reserve(1) && (emit1(c), true); }
    bool emit2(int c, int operand) { return reserve(2) && (emit1(c), emit1(operand), true); }
    bool emitJump(int c, int target);
    bool insertJump(int at, int c, int target);
    bool patch(int at, int target);
    bool setLevel(int level);
    bool closeJumps(int from);

    bool lex(Token *t);
    bool escape(int *value);
    bool endContext() const;
    bool misplaced(Token *t, int ch);
    bool setMember(int *c);
    bool compileSet();
    bool fail(const char *message) {
        error_ = message;
        return false;
    }
};

bool Compiler::reserve(int n) {
    if (b_->used + n <= b_->allocated)
        return true;
    if (b_->used > INT32_MAX - n - 256)
        return fail(errComplex);
    int size = b_->used + n + 256;
    // The code may move here, so places in it are kept as indexes and code() is called afresh
    // after each reserve. If realloc fails, the old buffer stays owned by b_.
    char *grown = (char *)realloc(b_->buffer, (size_t)size);
    if (!grown)
        return fail(errMemory);
    b_->buffer = grown;
    b_->allocated = size;
    return true;
}

bool Compiler::emitJump(int c, int target) {
    if (!reserve(3))
        return false;
    int at = b_->used;
    emit1(c);
    b_->used += 2;
    return patch(at, target);
}

bool Compiler::patch(int at, int target) {
    // Offsets count from the end of the 3-byte jump: a jump at 5 to target 10 stores 2, one at 5
    // back to 0 stores -8.
    int offset = target - (at + 3);
    if (!offsetFits(offset))
        return fail(errComplex);
    writeOffset(code() + at + 1, offset);
    return true;
}

// Inserts a 3-byte jump at `at`; `target` counts after the insertion.
bool Compiler::insertJump(int at, int c, int target) {
    if (!reserve(3))
        return false;
    memmove(code() + at + 3, code() + at, (size_t)(b_->used - at));
    b_->used += 3;
    code()[at] = (unsigned char)c;
    // Jumps lying wholly in the moved code keep their relative offsets, but the recorded positions
    // of pending ones must follow the code.
    for (int i = 0; i < numJumps_; i++)
        if (jumps_[i] >= at)
            jumps_[i] += 3;
    return patch(at, target);
}

bool Compiler::closeJumps(int from) {
    // The jumps of finished alternatives all go to the current end of the code. Those before
    // `from` belong to a construct that is still open and stay pending.
    for (; numJumps_ > 0 && jumps_[numJumps_ - 1] >= from; numJumps_--)
        if (!patch(jumps_[numJumps_ - 1], b_->used))
            return false;
    return true;
}

bool Compiler::setLevel(int level) {
    if (level > level_) {
        // Every level passed on the way up begins here too, so that an operator of a level in
        // between later finds where its operand starts.
        for (int l = level_ + 1; l <= level; l++)
            starts_[l] = b_->used;
        level_ = level;
        return true;
    }
    if (level < level_) {
        level_ = level;
        return closeJumps(starts_[level]);
    }
    return true;
}

// After a backslash with the ANSI sequences on: a control character or
// \xHH into *value; false with *value -1 for another character.
bool Compiler::escape(int *value) {
    // The caller has checked that a character follows the backslash, and pos_ stands on it.
    int c = pat_[pos_];
    int control = controlEscape(c);
    if (control >= 0) {
        pos_++;
        *value = control;
        return true;
    }
    if (c == 'x') {
        // Exactly two digits are needed: \x41 gives 4 * 16 + 1 = 65, while \x4 at the end of the
        // pattern is an error.
        int hi = pos_ + 1 < size_ ? hexValue(pat_[pos_ + 1]) : -1;
        int lo = pos_ + 2 < size_ ? hexValue(pat_[pos_ + 2]) : -1;
        if (hi < 0 || lo < 0)
            return fail(errHex);
        pos_ += 3;
        *value = hi * 16 + lo;
        return true;
    }
    *value = -1;
    // pos_ has not moved, so lex goes on to look the character up in quotedOps, and setMember
    // keeps the backslash itself as a member.
    return true;
}

bool Compiler::lex(Token *t) {
    if (pos_ >= size_) {
        *t = {OpEnd, 0};
        return true;
    }
    int c = pat_[pos_++];
    Op op = (Op)sx_.plainOps[c];
    if (op != OpQuote) {
        *t = {op, c};
        return true;
    }
    if (pos_ >= size_)
        return fail(errPremature);
    c = pat_[pos_];
    if (sx_.ansiSequences) {
        // Tested before the control characters, where v alone is a vertical tab: \v07 is register
        // 7, but \v7 is a vertical tab followed by an ordinary 7.
        if (c == 'v' && pos_ + 2 < size_ && isDigit(pat_[pos_ + 1]) && isDigit(pat_[pos_ + 2])) {
            int reg = (pat_[pos_ + 1] - '0') * 10 + (pat_[pos_ + 2] - '0');
            pos_ += 3;
            if (reg < 1 || reg >= ZNRE_NREGS)
                return fail(errRegister);
            *t = {OpMemory, reg};
            return true;
        }
        int value;
        if (!escape(&value))
            return false;
        if (value >= 0) {
            *t = {OpNormal, value};
            return true;
        }
    }
    pos_++;
    op = (Op)sx_.quotedOps[c];
    if (op == OpMemory) {
        if (c == '0')
            return fail(errRegister);
        *t = {OpMemory, c - '0'};
        return true;
    }
    *t = {op, c};
    return true;
}

// Whether the pattern ends here or a closing group or an alternation follows.
bool Compiler::endContext() const {
    if (pos_ >= size_)
        return true;
    Op op = (Op)sx_.plainOps[pat_[pos_]];
    if (op == OpQuote && pos_ + 1 < size_)
        op = (Op)sx_.quotedOps[pat_[pos_ + 1]];
    return op == OpOr || op == OpCloseGroup;
}

// An operator out of its place: an ordinary character, or an error.
bool Compiler::misplaced(Token *t, int ch) {
    // The token is rewritten in place, so run goes on with its precedence and code as an ordinary
    // character.
    if (sx_.contextIndependentOps)
        return fail(errBadlyPlaced);
    *t = {OpNormal, ch};
    return true;
}

// One member of a set: a character, or with the ANSI sequences an escape.
bool Compiler::setMember(int *c) {
    *c = pat_[pos_++];
    if (*c != '\\' || !sx_.ansiSequences || pos_ >= size_)
        return true;
    int value;
    if (!escape(&value))
        return false;
    if (value >= 0)
        *c = value;
    return true;
}

bool Compiler::compileSet() {
    unsigned char bits[32] = {};
    // Members are entered as their translated characters, as ordinary characters are in run.
    // Character 97 under the identity table sets bit 1 of byte 12.
    auto add = [&](int c) { bits[tr_[c] >> 3] |= (unsigned char)(1 << (tr_[c] & 7)); };
    bool complement = false;
    if (pos_ < size_ && pat_[pos_] == '^') {
        complement = true;
        pos_++;
    }
    for (bool first = true;; first = false) {
        if (pos_ >= size_)
            return fail(errPremature);
        // A ']' that comes first, also after '^', is a member: []a] holds ']' and 'a'.
        if (pat_[pos_] == ']' && !first) {
            pos_++;
            break;
        }
        int low;
        if (!setMember(&low))
            return false;
        // A '-' between two members makes a range; before the closing ']' it is a member.
        if (pos_ + 1 < size_ && pat_[pos_] == '-' && pat_[pos_ + 1] != ']') {
            pos_++;
            int high;
            if (!setMember(&high))
                return false;
            // A range whose ends are reversed adds nothing.
            for (int m = low; m <= high; m++)
                add(m);
        } else {
            add(low);
        }
    }
    if (!reserve(33))
        return false;
    emit1(Set);
    for (int i = 0; i < 32; i++)
        emit1(complement ? (unsigned char)~bits[i] : bits[i]);
    return true;
}

const char *Compiler::run() {
    // The buffer's memory is used again from one compile to the next; only the code in it starts
    // over. The fastmap no longer fits the new pattern and is marked so.
    b_->used = 0;
    b_->fastmap_accurate = 0;
    b_->uses_registers = 0;
    b_->anchor = 0;
    if (!b_->buffer || b_->allocated <= 0) {
        free(b_->buffer);
        b_->buffer = (char *)malloc(256);
        b_->allocated = b_->buffer ? 256 : 0;
        if (!b_->buffer)
            return errMemory;
    }
    for (;;) {
        Token t;
        if (!lex(&t))
            return error_;
        switch (t.op) {
        case OpBol:
            if (!beginning_ && !misplaced(&t, '^'))
                return error_;
            break;
        case OpEol:
            if (!endContext() && !misplaced(&t, '$'))
                return error_;
            break;
        case OpStar:
        case OpPlus:
        case OpOptional:
            // Nothing to repeat: at the start, after ( or |, or right after ^.
            if ((beginning_ || level_ < itemLevel || starts_[itemLevel] == b_->used) &&
                !misplaced(&t, t.ch))
                return error_;
            break;
        default: break;
        }
        // This must follow the checks above, which may have turned the operator into an ordinary
        // character. It also patches the jumps of alternations that the token ends, before any
        // code of its own is emitted.
        if (!setLevel(sx_.precedence[t.op]))
            return error_;

        // An item, an anchor or a group begins a construct of its level here.
        bool construct = t.op != OpOptional && t.op != OpStar && t.op != OpPlus && t.op != OpOr &&
                         t.op != OpCloseGroup && t.op != OpEnd;
        if (construct)
            starts_[level_] = b_->used;
        bool ok = true;
        switch (t.op) {
        case OpEnd:
            if (depth_ > 0)
                return errParenthesis;
            if (!emit(End))
                return error_;
            // An alternation that covers the anchor has put its FailureJump in front of it, so the
            // first byte is then no anchor code and the pattern counts as unanchored.
            b_->anchor = code()[0] == Bol ? 1 : code()[0] == BegBuf ? 2 : 0;
            return nullptr;
        case OpNormal: ok = emit2(Exact, tr_[t.ch]); break;
        case OpOpenSet: ok = compileSet(); break;
        case OpAnyChar:
        case OpBol:
        case OpEol:
        case OpBegBuf:
        case OpEndBuf:
        case OpWordBeg:
        case OpWordEnd:
        case OpWordBound:
        case OpNotWordBound: ok = emit(simpleCode(t.op)); break;
        case OpWordChar:
        case OpNotWordChar:
            ok = emit2(t.op == OpWordChar ? SyntaxSpec : NotSyntaxSpec, wordClass);
            break;
        case OpMemory:
            b_->uses_registers = 1;
            ok = emit2(MatchMemory, t.ch);
            break;
        case OpOptional: {
            int at = starts_[itemLevel];
            // The target is worked out before the insertion, hence the 3 added: for a? the item's
            // 2 bytes move to 3 and the jump at 0 leads to 5, just past them.
            ok = insertJump(at, FailureJump, b_->used + 3);
            break;
        }
        case OpStar:
        case OpPlus: {
            int at = starts_[itemLevel];
            // [11 to end] x [10 to the 11]; + puts [13 to x] in front.
            ok = insertJump(at, FailureJump, b_->used + 6) && emitJump(StarJump, at);
            if (ok && t.op == OpPlus)
                ok = insertJump(at, DummyFailureJump, at + 6);
            break;
        }
        case OpOr:
            if (numJumps_ >= maxPendingJumps)
                return errComplex;
            // For a|b the jump at 0 leads to b at 8. The Jump emitted at 5 gets a stand-by target
            // and is patched to 10, the end of b, when a token of a lower level comes.
            ok = insertJump(starts_[level_], FailureJump, b_->used + 6);
            if (ok) {
                jumps_[numJumps_++] = b_->used;
                ok = emitJump(Jump, b_->used + 3);
            }
            // The next alternative starts here, so a further | inserts its FailureJump before that
            // one and not before the whole alternation.
            starts_[level_] = b_->used;
            break;
        case OpOpenGroup:
            if (depth_ + 1 >= maxNesting)
                return errComplex;
            groupRegister_[depth_] = 0;
            if (nextRegister_ < ZNRE_NREGS) {
                b_->uses_registers = 1;
                groupRegister_[depth_] = nextRegister_;
                ok = emit2(StartMemory, nextRegister_);
            }
            nextRegister_++;
            // Saved after StartMemory is emitted, but starts_ still points in front of it, so a
            // postfix operator after the group repeats the memory codes along with the contents.
            memcpy(outer_[depth_], starts_, sizeof starts_);
            depth_++;
            level_ = 0;
            starts_[0] = b_->used;
            break;
        case OpCloseGroup:
            if (depth_ == 0)
                return errParenthesis;
            depth_--;
            // setLevel has already led the group's pending jumps to this point, so every
            // alternative passes through the EndMemory emitted below.
            memcpy(starts_, outer_[depth_], sizeof starts_);
            level_ = sx_.precedence[OpOpenGroup];
            if (groupRegister_[depth_])
                ok = emit2(EndMemory, groupRegister_[depth_]);
            break;
        case OpQuote:
        // The name is qualified because a plain fail would find the member that records an error
        // message.
        case OpCount: znre::fail("token", __FILE__, __LINE__);
        }
        if (!ok)
            return error_;
        beginning_ = t.op == OpOpenGroup || t.op == OpOr;
    }
}

} // namespace

// Returns null on success, else a constant message that must not be freed. After a failure the
// buffer holds the code made so far, without its End.
extern "C" const char *znre_compile_pattern(const char *pattern, int length,
                                            struct re_pattern_buffer *buffer) {
    ZNRE_CHECK(buffer && length >= 0 && (pattern || length == 0));
    Compiler compiler((const unsigned char *)pattern, length, buffer);
    return compiler.run();
}
