/*
 * Type encodings, typedefs and instance-variable layout.
 *
 * An encoding is the runtime's type text, extended with element names
 * ("name" or 'name' before a type), class names in single quotes after @
 * or #, function types <...>, '|' (a char pointer that is not a string),
 * '.' (variable arguments) and qualifiers.  Both bit-field forms are read:
 * gcc's b<position><unit><width> and the width-only bN (int unit).
 *
 * The scanners take a pointer into an encoding and return a pointer into
 * the same text; they never read past the terminating NUL and never
 * allocate.  Sizes and alignments are those of the x86-64 (LP64) ABI.
 */
#ifndef KELCORE_ZNTYPE_H
#define KELCORE_ZNTYPE_H

#include <limits.h>
#include <stdio.h>
#include <objc/runtime.h>
#include <KelCore/ZNDStr.h>

ZN_BEGIN_DECLS

/* The largest size a type may have: larger ones count as unknown, so that
 * no size, bit count or rounding overflows a long. */
#define ZNTYPE_MAX_SIZE (LONG_MAX / 16)

/* The deepest nesting an encoding may have: each pointer, complex, array,
 * structure, union and function type counts one level.  Deeper text is
 * refused, so that no walker exhausts the stack. */
#define ZNTYPE_MAX_DEPTH 256

/* Qualifier flags. */
#define ZNTYPE_CONST 0x01  /* r */
#define ZNTYPE_IN 0x02     /* n */
#define ZNTYPE_OUT 0x04    /* o */
#define ZNTYPE_INOUT 0x06  /* N */
#define ZNTYPE_BYCOPY 0x08 /* O */
#define ZNTYPE_BYREF 0x10  /* R */
#define ZNTYPE_ONEWAY 0x20 /* V */

/* ZNType_Rewrite flags. */
#define ZNTYPE_RW_CHARPTR_STRING 0x001 /* ^c becomes * */
#define ZNTYPE_RW_FUNCTION_PTR 0x002   /* <...> becomes ^? */
#define ZNTYPE_RW_DROP_NAME 0x004      /* top-level element names are dropped */
#define ZNTYPE_RW_DROP_CLASS 0x010     /* class names after @ and # are dropped */
#define ZNTYPE_RW_DROP_QUALS 0x020     /* every qualifier is dropped */
#define ZNTYPE_RW_DROP_UNION 0x040     /* union names are dropped */
#define ZNTYPE_RW_QUOTE_IS_NAME 0x100  /* a '"' after @ starts the next element's name */
#define ZNTYPE_RW_NESTED 0x200         /* inside a compound: element names stay */

/* ------------------------------------------------------------------ */
/* Scanning */

/* At '"' or '\'': past the matching quote (at the NUL when unterminated); else p. */
ZN_EXPORT const char *ZNType_SkipName(const char *p);
/* Past all qualifiers (r n o N O R V; V only when a type follows it). */
ZN_EXPORT const char *ZNType_SkipQualifiers(const char *p);
/* Past an offset: an optional sign and digits; p when there are no digits. */
ZN_EXPORT const char *ZNType_SkipOffset(const char *p);
/*
 * Past one complete type, its element name and qualifiers included.  An
 * illegal letter warns "skipping illegal type '%c'" and counts as one
 * character; an array without ']' gives an assertion warning.  At the NUL
 * returns p.
 */
ZN_EXPORT const char *ZNType_Skip(const char *p);
/* ZNType_Skip, then ZNType_SkipOffset. */
ZN_EXPORT const char *ZNType_SkipWithOffset(const char *p);
/*
 * For a structure or union: its first member (after '='), or its closing
 * character when it has no member list.  Other types: p.
 */
ZN_EXPORT const char *ZNType_Members(const char *p);
/* The number of member types from p up to `closing` (or the NUL). */
ZN_EXPORT int ZNType_CountMembers(const char *p, char closing);
/* The number of types in a list, each optionally followed by an offset. */
ZN_EXPORT int ZNType_CountTypes(const char *list);
/* The width of a bit field (either form); 0 for other types. */
ZN_EXPORT int ZNType_Number(const char *p);

/* ------------------------------------------------------------------ */
/* Queries */

/*
 * Whether the one type at p is well formed: empty text and ? are not;
 * [ needs a count, a valid element and ']'; ^ needs ? or a valid type;
 * { ( < need valid members and their closing character ('.' only last in
 * <...>); negative counts and widths are not; @ or # before an unclosed
 * double quote is not; nor is one nested deeper than ZNTYPE_MAX_DEPTH.
 * Text after the type is not looked at.
 */
ZN_EXPORT BOOL ZNType_IsValid(const char *p);
/*
 * Size in bytes, or -1 when unknown: ?, an empty text, a structure whose
 * members are unknown ({Name} is looked up with ZNType_StructByTag), a
 * size over ZNTYPE_MAX_SIZE, or an illegal letter, which also warns
 * "sizing illegal type '%c'".  Bit fields have size 0.
 */
ZN_EXPORT long ZNType_Size(const char *p);
/* Alignment in bytes (1 to 16); unknown types align as a machine word. */
ZN_EXPORT int ZNType_Alignment(const char *p);
/* Size rounded up to the alignment; -1 when unknown. */
ZN_EXPORT long ZNType_AlignedSize(const char *p);
/* Size rounded up to the machine word (8 bytes); -1 when unknown. */
ZN_EXPORT long ZNType_WordSize(const char *p);
/*
 * For {Name...}: the encoding registered as the typedef "struct Name"
 * (also tried with a leading underscore added or removed), else p.
 * Assertion warning when p is null or not at '{'.
 */
ZN_EXPORT const char *ZNType_StructByTag(const char *p);

/*
 * The members of a structure or union, laid out as C lays them out.
 * `offset` is the member's byte offset; for a bit field it is the address
 * of the field's unit (4 bytes for bN, the unit letter's size for the gcc
 * form) and `bit` the field's first bit within that unit.
 */
typedef struct ZNTypeMember {
    const char *type; /* the member's type (after its element name) */
    const char *name; /* its element name without quotes, or null */
    int nameLength;
    int index; /* 0 for the first member */
    long offset;
    int bit;
    /* walking state */
    const char *next_;
    long bits_;
    char close_;
} ZNTypeMember;

/*
 * Starts a member walk of the structure or union at p.  Returns 1 at the
 * first member, 0 when there is none, -1 when p is not a compound with a
 * member list or the first member cannot be placed (unknown size).
 */
ZN_EXPORT int ZNType_FirstMember(const char *p, ZNTypeMember *m);
/* The next member: 1, 0 at the end, -1 when the walk cannot go on. */
ZN_EXPORT int ZNType_NextMember(ZNTypeMember *m);

/* ------------------------------------------------------------------ */
/* Comparing */

/* False when either is null; true when either is void; else ZNType_SameTypes. */
ZN_EXPORT BOOL ZNType_Compatible(const char *a, const char *b);
/*
 * Whether two lists hold the same types, ignoring offsets, qualifiers and
 * element names.  Objects match when at most one carries a class name, else
 * when the names are equal; l and q (L and Q) are the same type; structures
 * whose names begin differently (or differ only by a leading underscore)
 * are compared member by member, and a structure without a member list
 * matches one of the same name.
 */
ZN_EXPORT BOOL ZNType_SameTypes(const char *a, const char *b);

/* ------------------------------------------------------------------ */
/* Qualifiers */

/* The OR of the qualifier flags at p. */
ZN_EXPORT int ZNType_QualifierFlags(const char *p);
/* Appends V alone when oneway is set; otherwise O, R, r as set, then N, n or o. */
ZN_EXPORT void ZNType_AppendQualifiers(ZNDStr *ds, int flags);
/*
 * Rewrites the qualifier run at p in place, within the space it takes, into
 * the order r, N/n/o, O or R, directly before the type; returns the start of
 * the rewritten run.  V stays only before v (and then alone); r, n, o and N
 * stay only before pointers and C strings; O and R only before objects,
 * pointers and types not followed by '@'.
 */
ZN_EXPORT char *ZNType_NormalizeQualifiers(char *p);
/*
 * The direction flags of an argument type: 0 for void and oneway; a pointer
 * is in unless only out and out unless only in; other types are in.  const,
 * bycopy and byref are kept.  const with out warns "\"const out\" type" and
 * counts as in.
 */
ZN_EXPORT int ZNType_ArgDirection(const char *p);

/* ------------------------------------------------------------------ */
/* Rewriting */

/*
 * Copies text into buffer (at least strlen(text) + 1 bytes) without its
 * double-quoted names; true when one was removed.
 */
ZN_EXPORT BOOL ZNType_StripNames(const char *text, char *buffer);
/* In place, every ^c becomes |c. */
ZN_EXPORT void ZNType_MarkCharPointers(char *text);
/*
 * Rewrites every type of the list by the ZNTYPE_RW_ flags into destination
 * (which may be the source; the result is never longer) and terminates it;
 * true when anything changed.  Flags 0 copy unchanged.  Otherwise '|'
 * becomes '^', ^# becomes @, and without ZNTYPE_RW_DROP_QUALS qualifiers
 * stay only before ^, | and * (V before v).  Offsets are copied.
 */
ZN_EXPORT BOOL ZNType_Rewrite(const char *source, char *destination, int flags);
/*
 * For an object type with a double-quoted class name (@"Name", also after
 * an array count), a copy with single quotes, cached for the life of the
 * process; otherwise the encoding itself.
 */
ZN_EXPORT const char *ZNType_QuoteClassNames(const char *encoding);

/* ------------------------------------------------------------------ */
/* Typedefs */

/*
 * Registers name -> encoding and encoding -> name; '~' in the name stands
 * for a blank.  Mode 0 accepts a redefinition only with identical text;
 * mode 1 keeps an existing definition of the name but still adds the
 * reverse entry; mode 2 or more replaces both directions (the old
 * encoding's reverse entry goes when it named this name).  An encoding with
 * element names is also entered without them.  The same text defined again
 * costs nothing.  Returns 0, or 1 with
 * "type <name> already defined as <old>" appended to err (may be null).
 * A null name or encoding does nothing.
 */
ZN_EXPORT int ZNTypedef_Define(const char *name, const char *encoding, int mode, ZNDStr *err);
/*
 * The encoding of a type name, or null.  A text handed out here or by
 * ZNTypedef_NameOf lives for the process, whatever is redefined later.
 */
ZN_EXPORT const char *ZNTypedef_Lookup(const char *name);
/* The name registered for the first type of the encoding, or null (a text that lives on). */
ZN_EXPORT const char *ZNTypedef_NameOf(const char *encoding);
/*
 * Reads a table file of "name encoding" lines, each defined in mode 0.
 * Returns 0, or 1 with the message in err (a warning when err is null).
 */
ZN_EXPORT int ZNTypedef_LoadFile(const char *path, ZNDStr *err);

typedef int (*ZNTypedefEnumFunction)(void *context, const char *key, void *data);
/*
 * Calls function(context, name, data) for every name until one returns
 * nonzero, and returns that value (0 when all returned 0).  The function may
 * define typedefs; those defined meanwhile may or may not be visited.
 */
ZN_EXPORT int ZNTypedef_Enumerate(void *context, ZNTypedefEnumFunction function, void *data);
/* The same over the registered encodings. */
ZN_EXPORT int ZNTypedef_EnumerateEncodings(void *context, ZNTypedefEnumFunction function,
                                           void *data);
/*
 * Writes "# Typedef dump\n", a line "%name encoding\n" per name (blanks of
 * the name written as '~'), and "# End of Typedef dump\n": readable back as
 * typedef lines.
 */
ZN_EXPORT void ZNTypedef_Dump(FILE *stream);
/* Prints both tables ("key: value" lines between rules of 48 '-') to stdout. */
ZN_EXPORT void ZNTypedef_Print(void);

/* ------------------------------------------------------------------ */
/* Instance variables */

typedef struct ZNIvarInfo {
    const char *name;
    const char *type; /* class names in single quotes */
    long offset;      /* bytes from the object; a bit field's unit address */
    int bit;          /* a bit field's first bit within its unit, else 0 */
} ZNIvarInfo;

/*
 * Finds the instance variable `name` in the class chain (root first; the
 * root class is not part of a metaclass's chain) and, with index k > 0, the
 * k-th variable after it in declaration order.  True with *out filled.
 */
ZN_EXPORT BOOL ZNIvar_Find(Class cls, const char *name, int index, ZNIvarInfo *out);
/* ZNIvar_Find on the object's class; false for nil. */
ZN_EXPORT BOOL ZNIvar_FindInObject(id object, const char *name, int index, ZNIvarInfo *out);
/*
 * Appends "{?=" "name"type ... "}" describing the instance layout from the
 * root down, with "__pad%d" fillers wherever a variable lies beyond the
 * place the layout rules give it, so that ZNType_FirstMember/NextMember
 * reproduce the runtime's offsets.  Overlapping variables, and variables
 * that cannot be placed (unknown size: assertion warning), are left out.
 * Returns 0, or 1 for Nil.
 */
ZN_EXPORT int ZNIvar_StructEncoding(Class cls, ZNDStr *ds);

typedef int (*ZNIvarEnumFunction)(void *context, void *word, id object, Class level, int index,
                                  Ivar ivar, void *data);
/*
 * For each level (the class only, or with allLevels every class from the
 * root down), calls function(context, word, object, level, -1, NULL, data),
 * then function(..., running index, ivar, data) for each variable whose name
 * was not met before (an unnamed one counts as "???").  Returns the first
 * nonzero result, else 0.
 */
ZN_EXPORT int ZNIvar_Enumerate(void *context, void *word, id object, Class cls, BOOL allLevels,
                               ZNIvarEnumFunction function, void *data);
/* The number of variables ZNIvar_Enumerate would report. */
ZN_EXPORT int ZNIvar_Count(Class cls, BOOL allLevels);

/*
 * Adds the instance variable `name` of type `encoding` to a class being
 * built, where class_addIvar places it: at the class's size rounded up to
 * the type's alignment.  A bit field (either form, width 1 or more) gets a
 * storage unit of its own, since the runtime cannot place a variable
 * inside another one's unit; it keeps its bit within the unit and is
 * entered in gcc's form b<position><unit><width>, the position counted
 * from the start of the object (a width-only field has an unsigned int
 * unit).  False when the type has no size, or the runtime refuses the
 * variable (a class not being built, a name already used).
 */
ZN_EXPORT BOOL ZNIvar_Add(Class cls, const char *name, const char *encoding);

ZN_END_DECLS

#endif
