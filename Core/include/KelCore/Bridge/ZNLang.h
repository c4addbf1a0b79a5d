/*
 * Language tables and converter tables: the record every scripting-language
 * bridge fills so that the core's conversion, send and incoming-call engines
 * can work without knowing the language.
 *
 * A script value is an opaque word (`void *`) whose meaning only the bridge
 * knows.  Tables, C-type records and class-map records are allocated once
 * and live until the process ends.  No function here locks: tables are built
 * at start-up and changed afterwards only on the thread that runs scripts.
 */
#ifndef KELCORE_ZNLANG_H
#define KELCORE_ZNLANG_H

#include <stdarg.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/ZNHash.h>
#include <KelCore/Bridge/ZNThread.h>

ZN_BEGIN_DECLS

#define ZNLANG_MAGIC 50001u
/*
 * The layout of ZNLang, and with it of ZNConverterTable and ZNSendPool
 * (Bridge/ZNSend.h), which bridges fill or lay out themselves.  A bridge
 * passes its own idea of the version and the size (ZNLang_New does).
 * Fields are only ever appended, which keeps the version: the core takes a
 * table of its version and at most its size, of which an older bridge
 * only touches the fields it knew.  Only a change older bridges cannot
 * live with (a field moved, removed or read differently, a converter slot
 * or a ZNSendPool word added) raises the version.
 */
#define ZNLANG_VERSION 1u

/* Conversion flags; the low byte carries the bit position of a bit field. */
#define ZNCONV_BIT_POSITION_MASK 0xffUL
/* The datum is a register-sized slot holding a promoted char or short:
   read and write the letter's real width, sign- or zero-extended to 64 bits. */
#define ZNCONV_PROMOTED 0x100UL
/* Memory that the conversion allocates is autoreleased. */
#define ZNCONV_AUTORELEASE 0x200UL
/* An unconvertible type is not an error. */
#define ZNCONV_IGNORE_UNCONVERTIBLE 0x800UL
/* The datum owns what it points to (retain/release objects, copy C strings). */
#define ZNCONV_OWNED 0x1000UL
/* Memory for pointees comes from the cyclic pool. */
#define ZNCONV_CYCLIC_POOL 0x2000UL
/* Object conversions a caller asks for in place of the bridge's usual one
   (which follows the bridge's options). */
/* Fetch: the script value wraps the object, never converted to a native value. */
#define ZNCONV_FETCH_OBJECT_WRAPPED 0x4000UL
/* Store: only a script value that wraps an object gives one; nothing is converted. */
#define ZNCONV_STORE_OBJECT_WRAPPED_ONLY 0x8000UL
/* Fetch: strings, numbers and collections become native values, in depth. */
#define ZNCONV_FETCH_OBJECT_CONVERTED 0x10000UL
/* Store: native values become objects (strings, numbers, collections). */
#define ZNCONV_STORE_OBJECT_CONVERTED 0x20000UL
/* Check the address against the type's alignment and check objects before use. */
#define ZNCONV_CHECK 0x40000UL

/*
 * Reads the C datum at `address`, of type `type`, into the script value
 * that `outValue` designates.  0 on success; 1 on failure with a message
 * appended to `err`.
 */
typedef int (*ZNFetchFunc)(ZNDStr *err, void *outValue, void *address, const char *type,
                           unsigned long flags);
/*
 * Writes the script value `value` as the C datum at `address`.  0 on
 * success; 1 on failure with a message appended to `err`.  The pointer
 * slot's store may also return 4: the core allocates the pointee and
 * converts into it.
 */
typedef int (*ZNStoreFunc)(ZNDStr *err, void *value, void *address, const char *type,
                           unsigned long flags);
/*
 * Converts a whole array of c or C, in either direction (the second word is
 * the out value for a fetch, the value for a store).  0 or 1 are final
 * results as for the other converters; 2 or more leaves the array to the
 * core, which converts it element by element.
 */
typedef int (*ZNCharArrayFunc)(ZNDStr *err, void *value, void *address, const char *type,
                               unsigned long flags);

/* Sequence operations, used for arrays, structures and unions. */
typedef void *(*ZNSeqNewFunc)(long count);        /* a new script sequence */
typedef void (*ZNSeqReleaseFunc)(void *sequence); /* a fetch failed half-way */
typedef void (*ZNSeqSetItemFunc)(void *sequence, long index, void *item);
typedef long (*ZNSeqLengthFunc)(void *value); /* < 0: not a sequence */
typedef void *(*ZNSeqGetItemFunc)(void *value, long index, int nilAsNull);
typedef void (*ZNSeqReleaseItemFunc)(void *item); /* every item from get item */

typedef struct ZNConverterSlot {
    ZNFetchFunc fetch;
    ZNStoreFunc store;
} ZNConverterSlot;

typedef struct ZNCharArraySlot {
    ZNCharArrayFunc fetch;
    ZNCharArrayFunc store;
} ZNCharArraySlot;

/*
 * One static table per bridge.  Every slot but the char-array slot must be
 * filled; `generic` and `bitField` are filled but never selected by the
 * core (the core converts bit fields itself through `intSlot`).
 */
typedef struct ZNConverterTable {
    ZNConverterSlot object;     /* @ */
    ZNConverterSlot klass;      /* # */
    ZNConverterSlot selector;   /* : */
    ZNConverterSlot charSlot;   /* c */
    ZNConverterSlot ucharSlot;  /* C, and B (bool) */
    ZNConverterSlot intSlot;    /* i, and bit fields through a temporary int */
    ZNConverterSlot uintSlot;   /* I */
    ZNConverterSlot shortSlot;  /* s */
    ZNConverterSlot ushortSlot; /* S */
    ZNConverterSlot longSlot;   /* l */
    ZNConverterSlot ulongSlot;  /* L */
    ZNConverterSlot longLong;   /* q */
    ZNConverterSlot ulongLong;  /* Q */
    ZNConverterSlot floatSlot;  /* f */
    ZNConverterSlot doubleSlot; /* d, and D (long double) */
    ZNConverterSlot cString;    /* *; its fetch also serves % */
    ZNConverterSlot atom;       /* %, store only */
    ZNConverterSlot voidSlot;   /* v */
    ZNConverterSlot generic;    /* unconvertible types */
    ZNConverterSlot bitField;   /* b, never called by the core */
    ZNConverterSlot pointer;    /* ^ and <; given the one type, terminated */
    ZNCharArraySlot charArray;  /* arrays of c or C; optional */
    ZNSeqNewFunc seqNew;
    ZNSeqReleaseFunc seqRelease;
    ZNSeqSetItemFunc seqSetItem;
    ZNSeqLengthFunc seqLength;
    ZNSeqGetItemFunc seqGetItem;
    ZNSeqReleaseItemFunc seqReleaseItem;
} ZNConverterTable;

/* A C type registered with a language: converters for values of that type. */
typedef struct ZNCTypeRecord {
    const char *encoding; /* the key text of the by-encoding table */
    const char *name;     /* the key text of the by-name table */
    ZNStoreFunc store;    /* may be null */
    ZNFetchFunc fetch;    /* may be null */
} ZNCTypeRecord;

/*
 * A class-map record.  The two converter words are the bridge's own: each
 * bridge casts them to its converter functions.
 */
typedef struct ZNClassInfo {
    void *object;          /* script-side object (map 1) or class (map 2) */
    void *convertInstance; /* converts an instance of the key (map 1) or a value of it (map 2) */
    void *convertClass;    /* converts the key itself, a class or a script-side class */
    char *text;            /* heap copy, or null */
} ZNClassInfo;

typedef void (*ZNLangWarningHandler)(const char *format, va_list args);
/*
 * A hook word: each caller casts it to the signature it defines.  A hook
 * pair holds two words, called first then second, each when set:
 *
 *   sendHooks   ZNSendHookFunc (ZNSend.h): ZNSend_Call calls them before
 *               each send of the table; the first is ZNLang_SetSendHook's.
 *   classHooks  ZNClassDefineHook: ZNLang_RunClassHooks calls them for each
 *               class a script defines; the first is ZNLang_SetHook2's.
 *   categoryHooks, protocolHooks
 *               the first words are ZNLang_SetHook3's and ZNLang_SetHook4's;
 *               the second words hold the selector map's category and
 *               protocol functions (ZNSelMap_SetEnumerators).  No component
 *               calls any of these four words.
 *
 * The other second words are a host's own; no component sets them.
 */
typedef void (*ZNLangHook)(void);
typedef struct ZNLangHookPair {
    ZNLangHook first;
    ZNLangHook second;
} ZNLangHookPair;
/* A class-definition hook: 0 lets the definition go on, 1 fails it (message in `err`). */
typedef int (*ZNClassDefineHook)(ZNDStr *err, Class cls);
struct ZNDispatchTable;
typedef void (*ZNLangClassNameFunc)(Class cls, const char *oldName);
typedef void (*ZNTrampoline)(void);
typedef void *(*ZNMethodRetainFunc)(void *handle);
typedef void (*ZNMethodReleaseFunc)(void *handle);
/* Appends the source text of a script method; 0, or 1 with a message. */
typedef int (*ZNMethodDecompileFunc)(void *handle, ZNDStr *err);
/*
 * Builds a script method body of `cls`'s method `selector` from its source
 * text: `argumentNames` (blank-separated, after self and _cmd) and the
 * method's `signature` as recorded with it.  The new handle, or 0 with a
 * message.
 */
typedef void *(*ZNMethodCompileFunc)(Class cls, SEL selector, const char *argumentNames,
                                     const char *signature, const char *source, ZNDStr *err);

/*
 * The invoke bracket: called by the send engine just before a send's
 * implementation runs (its arguments stored) and just after it returned or
 * raised (its result not yet converted), on the sending thread.  A bridge
 * gives up a lock of its own there that its converters need but the callee
 * must not find held.  `end` gets the word `begin` returned.
 */
typedef void *(*ZNInvokeBeginFunc)(void);
typedef void (*ZNInvokeEndFunc)(void *word);

/*
 * A bridge's steps of the sends it makes through the one entry
 * (ZNSend_CallCached, ZNSend_CallSuper; ZNSendStage in Bridge/ZNSend.h
 * says what each step is shown).  Each step is optional: a bridge that sets
 * none has its sends made as the core makes them.
 *   direct  the bridge's own script methods, before the core's look-up: a
 *           plain send asks it unless the send cache holds a method known
 *           to have no script record, a super or ex send always.  It runs
 *           the method itself and returns the send's result (0, or 1 with
 *           `err` set or its error its own), or returns -1 to let the core
 *           send, having filled `found` when it found the method
 *           (ZNDirect_FindMethod's -1, Bridge/ZNDirectSend.h) or left
 *           found->found 0.
 *   before  the method found and the send's pool begun, just before the
 *           call.
 *   after   the call returned (the result in the bridge's out value, the
 *           exception in the stage; a plain send's pool rule noted); the
 *           send's pool or place still holds what the send autoreleased.  A bridge's
 *           work here, that objects let go, autoreleases into that pool.
 */
struct ZNSendStage;
struct ZNDirectMethod;
typedef struct ZNSendSteps {
    int (*direct)(struct ZNSendStage *stage, struct ZNDirectMethod *found, ZNDStr *err);
    void (*before)(struct ZNSendStage *stage);
    void (*after)(struct ZNSendStage *stage);
} ZNSendSteps;

/*
 * A bridge's language table, made by ZNLang_New.  Magic, version and size
 * come first and stay there; later fields are only appended.
 */
typedef struct ZNLang {
    uint32_t magic;                       /* ZNLANG_MAGIC */
    uint32_t version;                     /* ZNLANG_VERSION */
    uint32_t size;                        /* sizeof(ZNLang) */
    struct ZNLang *next;                  /* older table */
    char *name;                           /* "KelTcl", "KelPy", "KelPerl", "ObjC" */
    int32_t serial;                       /* 0 for the first table of the process */
    ZNLangWarningHandler warningHandler;  /* null: the platform log */
    ZNConverterTable *converters;         /* never null */
    ZNHashTable typesByEncoding;          /* encoding -> ZNCTypeRecord */
    ZNHashTable typesByName;              /* name -> ZNCTypeRecord */
    ZNLangHookPair sendHooks;             /* see ZNLangHook */
    ZNLangHookPair classHooks;            /* see ZNLangHook */
    ZNLangHookPair categoryHooks;         /* see ZNLangHook */
    ZNLangHookPair protocolHooks;         /* see ZNLangHook */
    ZNHashTable classMap1;                /* class -> ZNClassInfo */
    ZNHashTable classMap2;                /* script-side object -> ZNClassInfo */
    ZNHashTable *objectTable;             /* the bridge's; the core does not read it */
    ZNLangClassNameFunc classNameChanged; /* null by default */
    int32_t trampolineCount;              /* -1: no trampolines */
    ZNTrampoline *trampolines;            /* one entry point per class depth (ZNLang_SetDispatch) */
    ZNMethodRetainFunc retainMethod;
    ZNMethodReleaseFunc releaseMethod;
    ZNMethodDecompileFunc decompileMethod;
    ZNMethodCompileFunc compileMethod;
    void *currentContext; /* opaque to the core; per thread (ZNLang_SetCurrent) */
    void *defaultContext; /* opaque to the core */
    const struct ZNDispatchTable
        *dispatch;                 /* the bridge's steps of incoming calls (ZNDispatch.h) */
    ZNInvokeBeginFunc invokeBegin; /* null by default (ZNLang_SetInvokeBracket) */
    ZNInvokeEndFunc invokeEnd;
    /* Null, or whether the bridge holds a script value of the object (before objectTable). */
    int (*hasObjectValue)(id object);
    ZNSendSteps sendSteps; /* none by default (ZNLang_SetSendSteps) */
} ZNLang;

/* --- Tables ------------------------------------------------------------- */

/*
 * Creates a table named `name` (copied) using `converters`, and puts it at
 * the head of the global list, for a bridge built with a ZNLang of
 * `version` and `size` bytes.  Another version, or a size larger than the
 * core's (or smaller than the table's first three words), is refused: null, with "language table \"<name>\" refused: ..." appended to
 * `err` (logged as a warning when `err` is null).  A null converter table
 * gives an assertion warning; the table then uses converters that fail
 * every conversion.
 */
ZN_EXPORT ZNLang *ZNLang_Register(uint32_t version, uint32_t size, const char *name,
                                  ZNConverterTable *converters, ZNDStr *err);
/* ZNLang_Register with the layout this header describes; null when refused. */
static inline ZNLang *ZNLang_New(const char *name, ZNConverterTable *converters) {
    return ZNLang_Register(ZNLANG_VERSION, (uint32_t)sizeof(ZNLang), name, converters, NULL);
}
/* The newest table, or null. */
ZN_EXPORT ZNLang *ZNLang_First(void);
/* The next older table, or null (also for a null table). */
ZN_EXPORT ZNLang *ZNLang_Next(ZNLang *lang);
/* The first table in list order whose name equals `name`, or null. */
ZN_EXPORT ZNLang *ZNLang_Find(const char *name);
/* The table's converter table (null for a null table). */
ZN_EXPORT ZNConverterTable *ZNLang_Converters(ZNLang *lang);

/*
 * Context words.  The setters return the previous word (0 for a null
 * table).  The current word is the calling thread's own; the default word
 * is shared by all threads.
 */
ZN_EXPORT void *ZNLang_SetCurrent(ZNLang *lang, void *word);
/* The current word, or the default word when the current one is null. */
ZN_EXPORT void *ZNLang_Current(ZNLang *lang);
/* The current word alone (null when the calling thread set none). */
ZN_EXPORT void *ZNLang_CurrentOnly(ZNLang *lang);
/*
 * Where the calling thread keeps its current word, in its record `record`
 * (ZNThread_State()): for a bridge that sets and restores it around every
 * call without looking the record up each time.
 */
static inline void **ZNLang_CurrentPlace(ZNLang *lang, ZNThreadState *record) {
    return lang->serial >= 0 && lang->serial < ZNTHREAD_LANG_SLOTS
               ? &record->langCurrent[lang->serial]
               : &lang->currentContext;
}
ZN_EXPORT void *ZNLang_SetDefault(ZNLang *lang, void *word);
ZN_EXPORT void *ZNLang_Default(ZNLang *lang);

/* Sets both words of the invoke bracket (both null: none). */
ZN_EXPORT void ZNLang_SetInvokeBracket(ZNLang *lang, ZNInvokeBeginFunc begin, ZNInvokeEndFunc end);
/* Sets the table's send steps (null: none). */
ZN_EXPORT void ZNLang_SetSendSteps(ZNLang *lang, const ZNSendSteps *steps);
/* First words of the hook pairs: sendHooks, classHooks (2), categoryHooks
   (3), protocolHooks (4).  Setters return the previous word; with a null
   table they do nothing and, like the getters, return 0. */
ZN_EXPORT ZNLangHook ZNLang_SetSendHook(ZNLang *lang, ZNLangHook hook);
ZN_EXPORT ZNLangHook ZNLang_SendHook(ZNLang *lang);
ZN_EXPORT ZNLangHook ZNLang_SetHook2(ZNLang *lang, ZNLangHook hook);
ZN_EXPORT ZNLangHook ZNLang_Hook2(ZNLang *lang);
ZN_EXPORT ZNLangHook ZNLang_SetHook3(ZNLang *lang, ZNLangHook hook);
ZN_EXPORT ZNLangHook ZNLang_Hook3(ZNLang *lang);
ZN_EXPORT ZNLangHook ZNLang_SetHook4(ZNLang *lang, ZNLangHook hook);
ZN_EXPORT ZNLangHook ZNLang_Hook4(ZNLang *lang);
/*
 * Calls the two class-definition hooks of `lang` (classHooks) that are set,
 * first then second, with the new class: 0, or 1 as soon as one fails.
 */
ZN_EXPORT int ZNLang_RunClassHooks(ZNLang *lang, ZNDStr *err, Class cls);

/*
 * The slot of `converters` that converts the first type of `type`: element
 * name and qualifiers are skipped and the canonical alias applied.  B uses
 * the C slot, D the d slot, bit fields the i slot, ^ | and < the pointer
 * slot, and % the atom slot to store but the C-string slot to fetch.  Letters
 * that cannot be converted (?, j, !, T, t, unknown letters) give the generic
 * slot.  Null for structures, unions and arrays (the core walks them), for
 * an empty type and for null arguments.
 */
ZN_EXPORT ZNConverterSlot *ZNLang_SlotForType(ZNConverterTable *converters, const char *type,
                                              int forStore);

/* --- C types ------------------------------------------------------------ */

/*
 * Registers `name` for the pointer, structure, array or union `encoding`
 * with one new record holding both converters (either may be null).  An
 * existing entry for the encoding or the name is pointed at the new record;
 * when both already exist nothing changes.  An encoding with element names
 * is also registered without them.  Null or empty texts do nothing; another
 * kind of encoding gives an assertion warning but is registered.
 */
ZN_EXPORT void ZNLang_RegisterType(ZNLang *lang, const char *encoding, const char *name,
                                   ZNStoreFunc store, ZNFetchFunc fetch);
/* The record of the first type of `encoding` (after its element name and
   qualifiers), or null. */
ZN_EXPORT ZNCTypeRecord *ZNLang_FindCType(ZNLang *lang, const char *encoding);
/* The name registered for the canonical form of `encoding`, or null. */
ZN_EXPORT const char *ZNLang_CTypeName(ZNLang *lang, const char *encoding);
ZN_EXPORT ZNCTypeRecord *ZNLang_FindCTypeByName(ZNLang *lang, const char *name);
/* The encoding registered under `name`, or null. */
ZN_EXPORT const char *ZNLang_CTypeEncoding(ZNLang *lang, const char *name);

/*
 * Prints to standard output "CTypes: <name>", a rule, one line
 * "  <n>: <name> --> <encoding>" per name (counted from 1), the rule, and
 * one line "  <n>: <encoding> --> <name>" per encoding.
 */
ZN_EXPORT void ZNLang_DumpCTypes(ZNLang *lang);
/*
 * Appends one list element "{<name> <encoding>}" per registered name,
 * separated by blanks; the encoding carries a backslash before every
 * double quote, square bracket and brace.
 */
ZN_EXPORT void ZNLang_ListCTypes(ZNLang *lang, ZNDStr *out);

/*
 * The short alias of the first type of `encoding` ("^{objc_object}" reads
 * as "@"), else `encoding` itself.
 */
ZN_EXPORT const char *ZNType_Canonical(const char *encoding);

/*
 * Whether `lang` can convert values of `encoding`: false for an empty type
 * or '?' after element name and qualifiers; true when the table has a C
 * type for it; otherwise whether the type is well formed.  Three names for
 * one test.
 */
ZN_EXPORT int ZNType_CanFetch(ZNLang *lang, const char *encoding);
ZN_EXPORT int ZNType_CanStore(ZNLang *lang, const char *encoding);
ZN_EXPORT int ZNType_CanConvert(ZNLang *lang, const char *encoding);

/*
 * Appends the C declaration text of `encoding`, naming the types registered
 * with `lang` by their names.  0, or 1 with a message appended.
 */
ZN_EXPORT int ZNType_ToCText(ZNLang *lang, const char *encoding, ZNDStr *out);
/*
 * Parses C type or parameter text with the names registered with `lang`.
 * 0 with the encoding appended to `out`, or 1 with the parser's message.
 */
ZN_EXPORT int ZNCDecl_ParseParams(ZNLang *lang, const char *text, ZNDStr *out);

/* --- Class maps --------------------------------------------------------- */

/*
 * Finds or creates the record of `key` in class map 1 (map == 1, keyed by
 * class) or class map 2 (any other map, keyed by script-side object).  A
 * new record gets `object`, the two converter words and a heap copy of `text`; an
 * existing one is changed only when `overwrite` is true.  Null for a null
 * table.
 */
ZN_EXPORT ZNClassInfo *ZNLang_SetClassInfo(ZNLang *lang, int map, const void *key, void *object,
                                           const char *text, void *convertInstance,
                                           void *convertClass, int overwrite);
/* The record of `key` in the selected map, or null. */
ZN_EXPORT ZNClassInfo *ZNLang_ClassInfo(ZNLang *lang, int map, const void *key);
/* The map-1 record of `cls`, or, when `walk` is true, of its nearest
   superclass that has one; null when none. */
ZN_EXPORT ZNClassInfo *ZNLang_ClassInfoInherited(ZNLang *lang, Class cls, int walk);
/* Prints both class maps to standard output. */
ZN_EXPORT void ZNLang_DumpClassMaps(ZNLang *lang);

ZN_END_DECLS

#endif
