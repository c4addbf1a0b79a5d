// Shared by the sources of the regular-expression engine: the byte code,
// the syntax tables and the first-character walk.
#pragma once

#include <KelCore/ZNRegex.h>

#include <stdint.h>

namespace znre {

// The program.  Jump operands are 2-byte little-endian signed offsets from
// the end of their 3-byte instruction.
enum Code : unsigned char {
    End = 0,                // the match succeeds
    Bol = 1,                // beginning of line
    Eol = 2,                // end of line
    Set = 3,                // 32 bytes: bit n of byte n/8 for (translated) code n
    Exact = 4,              // one (translated) character
    AnyChar = 5,            // any character but newline
    StartMemory = 6,        // register
    EndMemory = 7,          // register
    MatchMemory = 8,        // register: back-reference
    Jump = 9,               // offset
    StarJump = 10,          // offset to the loop's FailureJump; rewritten on first use
    FailureJump = 11,       // offset: push the alternative there, go on
    UpdateFailureJump = 12, // offset to the loop body: the top alternative takes the position
    DummyFailureJump = 13,  // offset to the body of a + loop: pushes its first-iteration marker
    BegBuf = 14,
    EndBuf = 15,
    WordBeg = 16,
    WordEnd = 17,
    WordBound = 18,
    NotWordBound = 19,
    SyntaxSpec = 20,       // class (1 = word)
    NotSyntaxSpec = 21,    // class
    RepeatJump = 22,       // offset to the loop's FailureJump: a StarJump that keeps one
                           // alternative per iteration; an iteration that consumed
                           // nothing ends the loop
    SimpleRepeat = 23,     // offset to the exit, in place of a FailureJump whose loop body
                           // is one one-character item: takes as many as it can and
                           // gives them back one at a time
    PossessiveRepeat = 24, // the same for a loop that never needs to give back
    CodeCount
};

const int wordClass = 1;

// The one-byte codes that consume nothing and may fail.
inline bool isAssertion(int c) {
    return c == Bol || c == Eol || c == BegBuf || c == EndBuf ||
           (c >= WordBeg && c <= NotWordBound);
}

inline int readOffset(const unsigned char *operand) {
    return (int16_t)(uint16_t)(operand[0] | (operand[1] << 8));
}
inline void writeOffset(unsigned char *operand, int offset) {
    operand[0] = (unsigned char)(offset & 0xff);
    operand[1] = (unsigned char)((offset >> 8) & 0xff);
}
inline bool offsetFits(int offset) { return offset >= INT16_MIN && offset <= INT16_MAX; }
// The target of the jump instruction at `at`.
inline int jumpTarget(const unsigned char *code, int at) {
    return at + 3 + readOffset(code + at + 1);
}

// Length of the instruction at `at`; 0 for an unknown code.
int instructionLength(const unsigned char *code, int at);

// 1 for the word characters: ASCII letters and digits.
extern const unsigned char *const wordChars;
inline bool isWordChar(int c) { return wordChars[c & 0xff]; }

// The identity translation.
extern const unsigned char *const identity;

// Stops the process: a violated precondition or an impossible program.
[[noreturn]] void fail(const char *what, const char *file, int line);
#define ZNRE_CHECK(cond) ((cond) ? (void)0 : ::znre::fail(#cond, __FILE__, __LINE__))

// Compile-time tokens of the syntax tables.
enum Op : unsigned char {
    OpNormal,
    OpAnyChar,
    OpQuote,
    OpBol,
    OpEol,
    OpOptional,
    OpStar,
    OpPlus,
    OpOr,
    OpOpenGroup,
    OpCloseGroup,
    OpMemory,
    OpOpenSet,
    OpBegBuf,
    OpEndBuf,
    OpWordChar,
    OpNotWordChar,
    OpWordBeg,
    OpWordEnd,
    OpWordBound,
    OpNotWordBound,
    OpEnd,
    OpCount
};

struct Syntax {
    int bits;
    unsigned char plainOps[256];
    unsigned char quotedOps[256];
    unsigned char precedence[OpCount];
    bool contextIndependentOps; // misplaced operators are errors
    bool ansiSequences;         // control escapes, \xHH and \vNN
};

// The tables of the current syntax bits, built on first use.
const Syntax &syntax();

// The characters that may start a match of the program from `start` are
// set in `map` (256 bytes, cleared by the caller); returns can_be_null of
// that code.
int firstChars(const unsigned char *code, int used, int start, char *map);

// Rewrites the StarJump at `at`: a loop over one one-character item gets
// SimpleRepeat or PossessiveRepeat at its FailureJump and a Jump back to
// it; another loop gets UpdateFailureJump or RepeatJump.
void rewriteStarJump(re_pattern_buffer *buffer, int at);

// Whether the one-character item at `item` accepts the (translated) character.
inline bool itemAccepts(const unsigned char *code, int item, int c) {
    switch (code[item]) {
    case Exact: return code[item + 1] == c;
    case Set: return (code[item + 1 + (c >> 3)] >> (c & 7)) & 1;
    case AnyChar: return c != '\n';
    case SyntaxSpec: return code[item + 1] == wordClass && isWordChar(c);
    case NotSyntaxSpec: return !(code[item + 1] == wordClass && isWordChar(c));
    default: return false;
    }
}

} // namespace znre
