// The engine's syntax tables, derived from the syntax bits, and the small
// facts about the byte code that every part of the engine shares.
#include "regex/ZNRegexPrivate.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace znre {

namespace {

// The one set of tables for the whole process. It is rewritten in place, so a reference obtained
// from syntax() shows the new tables after a later znre_set_syntax.
Syntax current;

// Starts from all-normal tables, so nothing of the previous syntax survives, then enters each
// operator in the plain table or the backslash-quoted one.
void build(int bits) {
    Syntax &s = current;
    s.bits = bits;
    memset(s.plainOps, OpNormal, sizeof s.plainOps);
    memset(s.quotedOps, OpNormal, sizeof s.quotedOps);

    s.plainOps['\\'] = OpQuote;
    s.plainOps['.'] = OpAnyChar;
    s.plainOps['['] = OpOpenSet;
    s.plainOps['^'] = OpBol;
    s.plainOps['$'] = OpEol;
    s.plainOps['*'] = OpStar;
    // An operator lives in one table only: with the bit set, \+ repeats and a bare + stays an
    // ordinary character; without it, the reverse.
    unsigned char *plusQm = (bits & ZNRE_BK_PLUS_QM) ? s.quotedOps : s.plainOps;
    plusQm['+'] = OpPlus;
    plusQm['?'] = OpOptional;
    unsigned char *parens = (bits & ZNRE_NO_BK_PARENS) ? s.plainOps : s.quotedOps;
    parens['('] = OpOpenGroup;
    parens[')'] = OpCloseGroup;
    ((bits & ZNRE_NO_BK_VBAR) ? s.plainOps : s.quotedOps)['|'] = OpOr;
    if (bits & ZNRE_NEWLINE_OR)
        s.plainOps['\n'] = OpOr;
    for (int c = '0'; c <= '9'; c++)
        s.quotedOps[c] = OpMemory;
    if (!(bits & ZNRE_NO_GNU_OPS)) {
        s.quotedOps['w'] = OpWordChar;
        s.quotedOps['W'] = OpNotWordChar;
        s.quotedOps['<'] = OpWordBeg;
        s.quotedOps['>'] = OpWordEnd;
        s.quotedOps['b'] = OpWordBound;
        s.quotedOps['B'] = OpNotWordBound;
        s.quotedOps['`'] = OpBegBuf;
        s.quotedOps['\''] = OpEndBuf;
    }

    for (int op = 0; op < OpCount; op++)
        s.precedence[op] = 4;
    s.precedence[OpEnd] = 0;
    s.precedence[OpCloseGroup] = 1;
    // The tight bit swaps the order of the two: alternation goes from 2 to 3 and the anchors from
    // 3 to 2.
    bool tight = bits & ZNRE_TIGHT_VBAR;
    s.precedence[OpOr] = tight ? 3 : 2;
    s.precedence[OpBol] = tight ? 2 : 3;
    s.precedence[OpEol] = tight ? 2 : 3;

    s.contextIndependentOps = bits & ZNRE_CONTEXT_INDEP_OPS;
    s.ansiSequences = bits & ZNRE_ANSI_HEX;
}

struct ByteTables {
    unsigned char identity[256];
    unsigned char word[256];
    // Evaluated at compile time, so both tables are ready before any static initializer runs.
    constexpr ByteTables() : identity(), word() {
        for (int c = 0; c < 256; c++) {
            identity[c] = (unsigned char)c;
            word[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        }
    }
};
constexpr ByteTables byteTables;

} // namespace

const unsigned char *const identity = byteTables.identity;
const unsigned char *const wordChars = byteTables.word;

const Syntax &syntax() {
    // Runs build(0) once, on the first call; later calls leave the tables as znre_set_syntax made
    // them.
    static const bool initial = (build(0), true);
    (void)initial;
    return current;
}

// Lengths include the code byte: Set is 1 + 32, a jump 1 + 2. A walker must check for 0, or it
// would never advance.
int instructionLength(const unsigned char *code, int at) {
    if (isAssertion(code[at]))
        return 1;
    switch (code[at]) {
    case End:
    case AnyChar: return 1;
    case Set: return 33;
    case Exact:
    case StartMemory:
    case EndMemory:
    case MatchMemory:
    case SyntaxSpec:
    case NotSyntaxSpec: return 2;
    case Jump:
    case StarJump:
    case FailureJump:
    case UpdateFailureJump:
    case DummyFailureJump:
    case RepeatJump:
    case SimpleRepeat:
    case PossessiveRepeat: return 3;
    default: return 0;
    }
}

void fail(const char *what, const char *file, int line) {
    fprintf(stderr, "regular-expression engine: check failed at %s:%d: %s\n", file, line, what);
    fflush(stderr);
    abort();
}

} // namespace znre

extern "C" int znre_set_syntax(int bits) {
    // Asking syntax() first matters: its one-time build(0) would otherwise run later and wipe out
    // the bits set here. A first call therefore returns 0.
    int previous = znre::syntax().bits;
    znre::build(bits);
    return previous;
}
