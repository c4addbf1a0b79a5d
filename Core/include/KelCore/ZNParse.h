/*
 * The declaration parser: reads C and Objective-C declarations (header
 * files, typed declaration text, one method prototype, instance-variable
 * lists, C parameter lists) and hands each completed declaration to the
 * C-function registry, the typedef table and the class, category and
 * protocol builders.  A method whose body is a script travels as a comment
 * "/" "*" language ":" body "*" "/" right after its prototype.
 *
 * Entry points return 0 on success, or 1 with the message appended to the
 * caller's dynamic string.  Nothing here locks.
 */
#ifndef KELCORE_ZNPARSE_H
#define KELCORE_ZNPARSE_H

#include <stdio.h>
#include <KelCore/ZNDStr.h>

ZN_BEGIN_DECLS

struct ZNLang;

/* Token numbers of the grammar; single characters are their own codes. */
enum {
    ZNTOK_IDENTIFIER = 258,
    ZNTOK_NUMBER,
    ZNTOK_STRING,
    ZNTOK_ELLIPSIS,
    ZNTOK_DOUBLECOLON,
    ZNTOK_TYPEQUALIFIER,
    ZNTOK_TYPESTORAGE,
    ZNTOK_TYPENAME,
    ZNTOK_TINT,
    ZNTOK_TZN_CHAR,
    ZNTOK_TID,
    ZNTOK_TSHORT,
    ZNTOK_TLONG,
    ZNTOK_TUNSIGNED,
    ZNTOK_TSIGNED,
    ZNTOK_STRUCT,
    ZNTOK_UNION,
    ZNTOK_ENUM,
    ZNTOK_TYPEDEF,
    ZNTOK_INTERFACE,
    ZNTOK_IMPLEMENTATION,
    ZNTOK_END,
    ZNTOK_PUBLIC,
    ZNTOK_PRIVATE,
    ZNTOK_PROTECTED,
    ZNTOK_PROTOCOL,
    ZNTOK_CLASS,
    ZNTOK_CLASSNAME,
    ZNTOK_PROTOCOLNAME,
    ZNTOK_COMMENT /* 287 */
};

/* One row of the keyword table: name, token, text (or null), flags. */
typedef struct ZNParseKeyword {
    const char *name;
    int token;
    const char *text;
    int flags; /* 1 redefinable with a warning, 2 fixed */
} ZNParseKeyword;

/* The 43 keywords every context starts with; a null name ends the table. */
ZN_EXPORT extern const ZNParseKeyword ZNParse_Keywords[];

/* Declaration flags of ZNParse_Declarations. */
#define ZNPARSE_DEFINE_CFUNS 0x01
#define ZNPARSE_DEFINE_TYPEDEFS 0x02
#define ZNPARSE_DEFINE_STRUCTS 0x04
#define ZNPARSE_LIST 0x08
#define ZNPARSE_DEFINE_CLASSES 0x10
#define ZNPARSE_DEFINE_CATEGORIES 0x20
#define ZNPARSE_DEFINE_PROTOCOLS 0x40
#define ZNPARSE_LIST2 0x80

typedef struct ZNParseContext ZNParseContext;

/*
 * A context reading `text` and then `stream` (line by line); either may be
 * null, not both (null is returned).  `fileName` (copied; "?" when null)
 * names the input in messages.  The context has the keyword entries and no
 * callbacks: ZNParse_Run on it only checks the syntax.
 */
ZN_EXPORT ZNParseContext *ZNParse_NewContext(const char *text, FILE *stream, const char *fileName);
/* Frees the context with its nodes, names and texts; null is ignored. */
ZN_EXPORT void ZNParse_FreeContext(ZNParseContext *context);
/*
 * Enters `name` as `token` with `text` (may be null).  A fixed entry (flags
 * 2) is kept and the call succeeds.  An entry of the same token is
 * replaced.  One of another token is replaced with the warning "token `%s'
 * #%ld already exist; newtype=#%ld" when it has flag 1; otherwise 1 with
 * "token `%s' #%ld already exist".  Names entered by a parse get flag 1.
 */
ZN_EXPORT int ZNParse_DefineToken(ZNParseContext *context, int token, const char *name,
                                  const char *text, int flag, ZNDStr *err);
/* Prints every name entry as "#%3ld: %s [%s]\n" to standard output. */
ZN_EXPORT void ZNParse_PrintTokens(ZNParseContext *context);
/*
 * Parses the whole input: 0 accepted, 1 aborted (errors or the error
 * limit), 2 parser stack overflow.  Error lines collect in the context
 * (ZNParse_Messages).
 */
ZN_EXPORT int ZNParse_Run(ZNParseContext *context);
/* The error lines recorded so far, each ending in a newline. */
ZN_EXPORT const char *ZNParse_Messages(ZNParseContext *context);

/*
 * Imports the declarations of file `fileName` (when given) or of `text`,
 * defining what `flags` selects (ZNPARSE_ flags) with the language table
 * `lang` (script method bodies, type names); `prefix` (or null) is the
 * library part of C symbols.  Listing lines and, on failure, the error
 * lines go to `result`.
 */
ZN_EXPORT int ZNParse_Declarations(struct ZNLang *lang, const char *fileName, const char *text,
                                   const char *prefix, ZNDStr *result, int flags);
/* Adds the instance variables declared in `text` to `cls`, a class being defined. */
ZN_EXPORT int ZNParse_IvarDecls(struct ZNLang *lang, Class cls, Class superclass, const char *text,
                                ZNDStr *err);
/*
 * Reads one method prototype: "+sel" or "-sel" goes to `kindAndSelector`,
 * the signature to `signature`, each argument name followed by a blank to
 * `argumentNames`.  With `raw` the argument types lose their qualifiers.
 */
ZN_EXPORT int ZNParse_MethodDecl(struct ZNLang *lang, const char *text, ZNDStr *kindAndSelector,
                                 ZNDStr *signature, ZNDStr *argumentNames, int raw, ZNDStr *err);
/*
 * Reads C parameter text ("int a, char *"): appends the argument encodings
 * ("v" for an empty list) to `out`; 0, or 1 with the message in `out`.
 */
ZN_EXPORT int ZNParse_Params(struct ZNLang *lang, const char *text, ZNDStr *out);
/*
 * ZNParse_Params with pointers to char left as written: "char *" reads ^c,
 * where ZNParse_Params makes it the string type * (which STR names).
 */
ZN_EXPORT int ZNParse_ParamsAsWritten(struct ZNLang *lang, const char *text, ZNDStr *out);

/*
 * Runs the C preprocessor (/usr/bin/cpp, started with an argument vector,
 * never a shell) on `inputFile` into `outputFile`.  Of `options` (split at
 * blanks) only preprocessor options pass: -I -D -U -include -isystem
 * -iquote -x -std -nostdinc; other words are dropped with a warning.  The
 * preprocessor's error output is appended to `err`; 1 when it fails.
 * The preprocessor writes into pipes, never into a file of its own, and
 * is bounded by the options PreprocessMaxOutput (megabytes of output and
 * error, "preprocessor output too large"), PreprocessMaxMemory (megabytes
 * of resident memory of the preprocessor and its children) and
 * PreprocessTimeout (seconds, "preprocessor timed out"); 0 or less lifts a
 * bound.  A preprocessor past a bound is killed with everything it started.
 */
ZN_EXPORT int ZNParse_Preprocess(const char *inputFile, const char *outputFile, const char *options,
                                 ZNDStr *err);
/* Preprocesses `text`, given on the preprocessor's input; the output is appended to `out`. */
ZN_EXPORT int ZNParse_PreprocessString(const char *text, ZNDStr *out, const char *options,
                                       ZNDStr *err);
/*
 * ZNParse_Preprocess of `inputFile` with the output appended to `out` (on
 * success only; the preprocessor's line markers name the files it read)
 * and its warnings to `err`.
 */
ZN_EXPORT int ZNParse_PreprocessFile(const char *inputFile, ZNDStr *out, const char *options,
                                     ZNDStr *err);

/* ---- Text scanning ---- */

/*
 * Past an identifier (letter or '_', then letters, digits and '_'); with
 * `qualified` an optional leading "::" and at most one "::" inside.  The
 * text itself when it does not start with an identifier.
 */
ZN_EXPORT const char *ZNText_SkipIdentifier(const char *text, int qualified);
/* The first non-blank character. */
ZN_EXPORT const char *ZNText_SkipSpace(const char *text);
/* Past blanks, block and line comments, and lines beginning with '#'. */
ZN_EXPORT const char *ZNText_SkipSpaceAndComments(const char *text);
/* The `closing` character, skipping nested (), <>, [] and {} groups; null at the end. */
ZN_EXPORT const char *ZNText_SkipToClosing(const char *text, int closing);
/* Backwards from `position` to the `opening` character; null before `start`. */
ZN_EXPORT const char *ZNText_SkipBackToOpening(const char *start, const char *position,
                                               int opening);

ZN_END_DECLS

#endif
