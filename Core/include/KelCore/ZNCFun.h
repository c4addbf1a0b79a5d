/*
 * The C-function registry: C functions, C globals and named constants by
 * name, described by a kind, a type text and a symbol, and resolved lazily
 * to an address in a loaded object.  Descriptions come from .cfun files
 * along a search list, from scripts and from the core itself (NSArgc,
 * NSArgv and the "_cf_" option globals).
 *
 * A .cfun file is a table file (ZNTable.h) of lines "key type [third]":
 *   $[module:]name  encoding  [symbol]   a global variable
 *   %name           encoding             a typedef ('~' stands for a blank)
 *   =name           encoding  value      a named constant
 *   [&][module:]name signature [symbol]  a C function ("<...>" optional)
 * A module is matched against the objects already loaded in the process:
 * one whose file name up to ".so" is "lib<module>" or "<module>" ("AppKit"
 * and "Foundation" stand for GNUstep's gui and base libraries); one or two
 * ':' after it mean the same.
 *
 * Errors are appended to a caller's dynamic string, which may be null
 * (the text is then dropped).
 */
#ifndef KELCORE_ZNCFUN_H
#define KELCORE_ZNCFUN_H

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNDefs.h>

#include <stdio.h>

ZN_BEGIN_DECLS

/* Entry kinds. */
#define ZNCFUN_FUNCTION 1
#define ZNCFUN_GLOBAL 2
#define ZNCFUN_CONSTANT 3

/*
 * One registered name.  The registry's entry for a name stays at the same
 * address for the life of the process, across redefinitions; holders of
 * its address or parsed type compare ZNCFun_Generation to notice them.
 */
typedef struct ZNCFunEntry {
    const char *name;       /* the registry key; null for a private entry */
    const char *parsedType; /* null until parsed: a function's method signature,
                               a global's or constant's uniqued encoding */
    void *address;          /* function or variable; a constant's value buffer */
    int kind;               /* ZNCFUN_FUNCTION, ZNCFUN_GLOBAL, ZNCFUN_CONSTANT */
    char *typeText;         /* "<...>" for a function, else a data encoding */
    char *symbol;           /* [module:]symbol, another entry's name, or a
                               constant's value text; may be null */
    void *bridgeWord;       /* the bridge's own; cleared on every definition */
} ZNCFunEntry;

/* 1 while no .cfun file is pending; cleared whenever a search-list node is added. */
ZN_EXPORT extern unsigned char ZNCFun_Loaded;
/* Grows by one whenever an existing name is defined again. */
ZN_EXPORT extern int ZNCFun_Generation;

/* Creates the table and enters NSArgc and NSArgv; once (start-up). */
ZN_EXPORT void ZNCFun_Init(void);

/*
 * Appends a node to the search list: the file "<directory>/<name>.cfun",
 * or with a null name the file `directory` itself.  The first call builds
 * the default list (the user's "~/.AppInfo/Vantor" as "User", then the
 * interpreter class's library folders for "CFun" as "load").  A named node
 * whose name is present with the same directory, or with one of the same
 * last path component, is not added again; a null directory adds nothing.
 */
ZN_EXPORT void ZNCFun_AddPath(const char *name, const char *directory);
/*
 * Reads the pending files of the search list in order; 0, or 1 with the
 * first failure's text (a warning when err is null).  The walk stops at
 * that failure and goes on with the remaining nodes once another is added.
 */
ZN_EXPORT int ZNCFun_LoadFiles(ZNDStr *err);
/* Reads one .cfun file; 0, or 1 with the reader's text. */
ZN_EXPORT int ZNCFun_LoadFile(const char *path, ZNDStr *err);

/*
 * Defines or redefines `name` after loading pending files; the type text
 * (after an element name and qualifiers) must be a valid encoding other
 * than "v".  For a constant, an address is a value buffer that is copied
 * (ZNType_Size of the type): the caller keeps its own buffer.  Returns the
 * entry, or null with "illegal type encoding \"...\"".
 */
ZN_EXPORT ZNCFunEntry *ZNCFun_Define(int kind, const char *name, const char *typeText,
                                     const char *symbol, void *address, ZNDStr *err);
/* ZNCFun_Define of a function: the signature is wrapped in "<" ">" unless it starts with "<". */
ZN_EXPORT ZNCFunEntry *ZNCFun_DefineFunction(const char *name, const char *signature, ZNDStr *err);
/* ZNCFun_Define of a global whose symbol is its name; address may be null (resolved later). */
ZN_EXPORT ZNCFunEntry *ZNCFun_DefineGlobal(const char *name, const char *type, void *address,
                                           ZNDStr *err);
/* Defines without checking the type and without loading files. */
ZN_EXPORT ZNCFunEntry *ZNCFun_Enter(int kind, const char *name, const char *typeText,
                                    const char *symbol, void *address);

/* A new entry outside the table (name may be null); free it with ZNCFun_FreeEntry. */
ZN_EXPORT ZNCFunEntry *ZNCFun_NewEntry(int kind, const char *name, const char *typeText,
                                       const char *symbol, void *address);
/* Zeroes every field. */
ZN_EXPORT void ZNCFun_ClearEntry(ZNCFunEntry *entry);
/* Frees the texts and a constant's value buffer; the entry itself stays. */
ZN_EXPORT void ZNCFun_FreeEntryFields(ZNCFunEntry *entry);
/* Frees an entry made by ZNCFun_NewEntry; null is ignored. */
ZN_EXPORT void ZNCFun_FreeEntry(ZNCFunEntry *entry);

/*
 * The entry of a name, after loading pending files; null with "datum
 * \"%s\" is not registered".  With resolve set the entry is also parsed and
 * resolved, and a failure gives null with its text.
 */
ZN_EXPORT ZNCFunEntry *ZNCFun_Lookup(const char *name, int resolve, ZNDStr *err);
/* ZNCFun_Lookup of a function: "\"%s\" is a global, not a function" otherwise. */
ZN_EXPORT ZNCFunEntry *ZNCFun_LookupFunction(const char *name, int resolve, ZNDStr *err);
/* ZNCFun_Lookup of a global: "\"%s\" is a function, not a global" otherwise. */
ZN_EXPORT ZNCFunEntry *ZNCFun_LookupGlobal(const char *name, int resolve, ZNDStr *err);

/* Parses the type text once; 0, or 1 with the message. */
ZN_EXPORT int ZNCFun_ParseType(ZNCFunEntry *entry, ZNDStr *err);
/*
 * Parses and, unless it has one, gives the entry its address: an alias's
 * target entry, the symbol in the loaded objects, or a constant's value
 * buffer.  0, or 1 with the message.
 */
ZN_EXPORT int ZNCFun_Resolve(ZNCFunEntry *entry, ZNDStr *err);
/*
 * The address of "[module:]symbol" in the loaded objects: the module (or
 * the global scope) first, then every loaded object in address order.
 * Null with "cannot find address for \"module::symbol\", error <text>",
 * the text being the loader's message or 0.
 */
ZN_EXPORT void *ZNCFun_FindSymbol(const char *text, ZNDStr *err);
/* An autoreleased NSMutableDictionary: base address (NSNumber) -> file path of every loaded object.
 */
ZN_EXPORT id ZNCFun_AllDlls(void);

typedef int (*ZNCFunEnumFunction)(void *context, ZNCFunEntry *entry, void *userData);
/* Calls function for each entry (after loading pending files); the first nonzero result. */
ZN_EXPORT int ZNCFun_Enumerate(void *context, ZNCFunEnumFunction function, void *userData);
/*
 * Writes the entries of one kind (0: all) as .cfun lines, "_cf_" names left
 * out.  An entry whose address its line cannot find again (an address given
 * by its definition, which no symbol leads to) is written as a comment.
 */
ZN_EXPORT void ZNCFun_Dump(FILE *file, int kind);
/* Prints the search list and every entry to standard output. */
ZN_EXPORT void ZNCFun_Print(void);

ZN_END_DECLS

#endif
