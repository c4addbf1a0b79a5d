// Helpers shared by the type-encoding sources: letters, numbers, bit
// fields, compound headers and the nesting guard.  Every helper stops at
// the terminating NUL.
#ifndef KELCORE_ZNTYPEINTERNAL_H
#define KELCORE_ZNTYPEINTERNAL_H

#include <KelCore/ZNDefs.h>

#include <KelCore/ZNType.h>

#include <stddef.h>

namespace zntype {

// Deeper nesting than this is refused, so that hostile text cannot exhaust
// the stack.
constexpr int kMaxDepth = ZNTYPE_MAX_DEPTH;

// Per-call walking state: nesting depth, and whether the depth limit was
// hit (after which the walk only unwinds, without further warnings).
struct Walk {
    int depth = 0;
    bool overflow = false;
    bool warn = true;
};

// Enters one nesting level; false (with one warning) past the limit.
bool enter(Walk &w);
inline void leave(Walk &w) { w.depth--; }

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether c is a whole type by itself (? excluded: it cannot be sized or
// converted).
bool isSimpleLetter(char c);

// The qualifier flag of the letter at p (V only where it is a qualifier), else 0.
int qualifierFlag(const char *p);

// Reads an optional '+' or '-' and decimal digits.  False (p unchanged)
// when there are no digits; a value that does not fit an int is refused.
bool readNumber(const char *&p, long *value);

// Size and alignment of a one-letter type; false for other letters.
bool scalarLayout(char letter, long *size, int *align);

// Width in bits of an integer letter that can be a bit-field unit, else 0.
int unitBits(char letter);

struct BitField {
    bool gnu;      // b<position><unit><width>
    long position; // gnu: bits from the start of the enclosing record
    char unit;     // gnu: unit letter; legacy: 'i'
    long width;
    const char *end; // after the field's text
};

// Parses the bit field at p ('b'); false when it has no width.
bool parseBitField(const char *p, BitField *bf);

// The parts of a structure or union at p ('{' or '(').
struct Compound {
    char close;       // '}' or ')'
    const char *name; // null for an unnamed union
    size_t nameLength;
    const char *members; // first member; null when there is no member list
};

void parseCompound(const char *p, Compound *c);

// Skips one type (element name and qualifiers included).
const char *skipType(const char *p, Walk &w);

// The type after an element name and qualifiers.
const char *typeStart(const char *p);

} // namespace zntype

ZN_BEGIN_DECLS

/* A start-up step, built after the options have been read. */
void ZNInit_Typedefs(void);

ZN_END_DECLS

#endif
