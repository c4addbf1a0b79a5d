/*
 * The core's regular-expression engine: a compiler from pattern text to a
 * byte-coded program, a map of possible first characters ("fastmap"), and
 * a backtracking matcher and searcher over a text given as two
 * consecutive pieces.  The engine works on bytes: a character is one byte.
 *
 * Its names meet the C library's (re_comp, re_exec, struct
 * re_pattern_buffer): the core's definitions have protected visibility, so
 * the core's own calls always reach them, and no source that includes this
 * header may include the C library's <regex.h>.
 *
 * Not re-entrant: the syntax tables and the re_comp buffer are shared, and
 * matching rewrites the star loops of a compiled program in place, so one
 * buffer serves one match at a time.  Violated preconditions stop the
 * process; everything else is reported by result.
 */
#ifndef KELCORE_ZNREGEX_H
#define KELCORE_ZNREGEX_H

#if defined(KelCore_EXPORTS)
#define ZNRE_API __attribute__((visibility("protected")))
#else
#define ZNRE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A compiled pattern (40 bytes on LP64). */
struct re_pattern_buffer {
    char *buffer;             /* the program (malloc'd; 256 bytes are allocated when null) */
    int allocated;            /* bytes at buffer */
    int used;                 /* bytes of program */
    char *fastmap;            /* 256 bytes, or null for no fastmap */
    unsigned char *translate; /* 256 bytes applied to every pattern and text byte, or null */
    char fastmap_accurate;    /* 1 once the fastmap is computed */
    char can_be_null;         /* 0 never empty; 1 empty anywhere; 2 empty only at end of line */
    char uses_registers;      /* 1 when the program records registers */
    char anchor;              /* 0 none; 1 begins with ^; 2 begins with start of text */
};

#define ZNRE_NREGS 10

/* Offsets into the combined text; -1 in both for a register that took no part. */
struct znre_registers {
    int start[ZNRE_NREGS];
    int end[ZNRE_NREGS];
};

/* Syntax bits (znre_set_syntax); 0 is the dialect every caller in the system uses. */
#define ZNRE_NO_BK_PARENS 0x1       /* ( ) group, \( \) are ordinary */
#define ZNRE_NO_BK_VBAR 0x2         /* | alternates, \| is ordinary */
#define ZNRE_BK_PLUS_QM 0x4         /* only \+ and \? are operators */
#define ZNRE_TIGHT_VBAR 0x8         /* alternation binds more tightly than ^ and $ */
#define ZNRE_NEWLINE_OR 0x10        /* a newline in the pattern alternates */
#define ZNRE_CONTEXT_INDEP_OPS 0x20 /* misplaced operators are errors, not characters */
#define ZNRE_ANSI_HEX 0x40          /* \a \b \f \n \r \t \v, \xHH, \vNN for a register */
#define ZNRE_NO_GNU_OPS 0x80        /* \w \W \< \> \b \B \` \' are ordinary */

/*
 * Compiles `length` bytes of `pattern` (NUL allowed).  Clears used,
 * fastmap_accurate and uses_registers, sets anchor; keeps the program
 * storage and the translate table.  Null, or the error text (the partial
 * program stays in the buffer).
 */
ZNRE_API const char *znre_compile_pattern(const char *pattern, int length,
                                          struct re_pattern_buffer *buffer);
/* Computes fastmap, can_be_null and anchor; nothing without a fastmap or when accurate. */
ZNRE_API void znre_compile_fastmap(struct re_pattern_buffer *buffer);
/*
 * Length of the match at `pos` of the text string1 + string2 that ends by
 * offset mstop, -1 for none, -2 when the failure stack is exhausted.
 * Requires pos, sizes, mstop >= 0, pos <= mstop <= size1 + size2.
 * Assertions (^ $ \b ...) see the whole text; only consumption stops at mstop.
 */
ZNRE_API int znre_match_pattern_2(struct re_pattern_buffer *buffer, const char *string1, int size1,
                                  const char *string2, int size2, int pos,
                                  struct znre_registers *registers, int mstop);
ZNRE_API int znre_match_pattern(struct re_pattern_buffer *buffer, const char *string, int size,
                                int pos, struct znre_registers *registers);
/*
 * Position of the first match found trying pos, pos +- 1, ... pos + range
 * (|range| + 1 positions, backwards for a negative range), -1 or -2.
 * Requires sizes, pos, mstop >= 0, 0 <= pos + range <= size1 + size2,
 * pos <= mstop <= size1 + size2.
 */
ZNRE_API int znre_search_pattern_2(struct re_pattern_buffer *buffer, const char *string1, int size1,
                                   const char *string2, int size2, int pos, int range,
                                   struct znre_registers *registers, int mstop);
ZNRE_API int znre_search_pattern(struct re_pattern_buffer *buffer, const char *string, int size,
                                 int pos, int range, struct znre_registers *registers);
/* Sets the syntax bits, returns the previous ones. */
ZNRE_API int znre_set_syntax(int bits);
/*
 * Sets how many times one search, or one match, may fail and backtrack
 * before it gives up with -2, beyond 64 times for each position it tries
 * (so that a long text is not cut short); 0 or less restores the default,
 * 10,000,000.  Returns the previous budget.  For callers that bound their
 * own work, such as a fuzz target.
 */
ZNRE_API long znre_set_failure_budget(long steps);

/*
 * The one-pattern interface: re_comp compiles a NUL-terminated pattern
 * into a process-wide buffer (null keeps the last good pattern; "Out of
 * memory" when there is none); re_exec answers 1 when that pattern occurs
 * in the NUL-terminated text.
 */
ZNRE_API const char *re_comp(const char *text);
ZNRE_API int re_exec(const char *text);

#ifdef __cplusplus
}
#endif

#endif
