/*
 * Category and protocol definition.
 *
 * Every method, protocol and adopted protocol that scripts define at run
 * time goes through one builder: a caller opens a category record for a
 * class, adds methods and protocols to it, and then installs it into the
 * class or turns it into a protocol (a record without class).  The same
 * unit keeps the registry of protocols by name and answers conformance
 * questions.
 *
 * Functions that fail return 1 (or nil) with the message appended to the
 * caller's ZNDStr; a null error string only loses the message.  A record
 * belongs to the thread that builds it.  Installing one and defining a
 * protocol hold the method registry's lock (ZNMethod_Lock); the protocol
 * registry has a lock of its own, held only inside these functions, so
 * that any number of threads may look protocols up while others define
 * them.  An enumeration calls its function without that lock, over the
 * entries as they were when it began.
 */
#ifndef KELCORE_ZNCATEGORY_H
#define KELCORE_ZNCATEGORY_H

#include <objc/runtime.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/Bridge/ZNMethod.h>

ZN_BEGIN_DECLS

struct ZNLang;

/* One definition in progress.  The first member is the class. */
typedef struct ZNCategoryRecord {
    Class cls;  /* receives the methods; Nil for a protocol */
    char *name; /* heap copy, or null */
    struct ZNLang *lang;
    void *owner;
    ZNMethodBatch *instanceList; /* created on first use; carries the adopted protocols */
    ZNMethodBatch *classList;
    void *pending; /* a protocol's pending descriptions (private) */
} ZNCategoryRecord;

/* A row of ZNCategory_AddTable's tables; a null selector ends the table. */
typedef struct ZNMethodTableEntry {
    const char *selector;  /* "-sel", "+sel" or "sel" (instance method) */
    const char *signature; /* a type encoding or a C prototype */
    IMP implementation;
    const char *declaration; /* may be "" */
    const char *doc;         /* may be null */
} ZNMethodTableEntry;

/*
 * A new record for `cls` (a class, not a metaclass; Nil when the record
 * defines a protocol, which then needs a name), the language table whose
 * implementations the methods use and the owner key the registry files
 * them under.  Null with an assertion warning for a bad argument.
 */
ZN_EXPORT ZNCategoryRecord *ZNCategory_New(Class cls, const char *name, struct ZNLang *lang,
                                           void *owner);
/* Frees a record and everything pending in it; null is ignored. */
ZN_EXPORT void ZNCategory_Free(ZNCategoryRecord *record);
/*
 * Adds an instance (or class) method: selector, types, body handle (the C
 * implementation for the ObjC table), the argument names as
 * ZNParse_MethodDecl writes them (null taken as ""), documentation or
 * null.  1 with "cannot define %s%s twice in one category" for a
 * selector already on that side, or, while the option
 * CheckMethodDescription is on, with ZNSig_CheckExisting's message.  A
 * refused handle stays the caller's; a protocol record keeps only the
 * selector and types.
 */
ZN_EXPORT int ZNCategory_AddMethod(ZNCategoryRecord *record, SEL selector, const char *types,
                                   void *handle, const char *declaration, const char *doc,
                                   int isClassMethod, ZNDStr *err);
/* Adds `protocol` to those the category adopts; 0.  ZNCategory_AddMethodList is the same. */
ZN_EXPORT int ZNCategory_AddProtocol(ZNCategoryRecord *record, Protocol *protocol, ZNDStr *err);
ZN_EXPORT int ZNCategory_AddMethodList(ZNCategoryRecord *record, Protocol *protocol, ZNDStr *err);
/*
 * Installs the instance methods and protocols, then the class methods,
 * refreshes dispatch of the class and its subclasses, and frees the
 * record in every case.  0, or 1 with the message of the batch install
 * ("too deep" for a class deeper than the language's trampolines, "cannot
 * implement ..." for a method no closure can implement); both sides are
 * checked first, so that a refused category installs nothing.
 */
ZN_EXPORT int ZNCategory_Install(ZNCategoryRecord *record, ZNDStr *err);
/*
 * Turns a record without class into the protocol `name` (registered with
 * the runtime, so objc_getProtocol and conformance tests see it) and frees
 * the record.  An existing protocol of that name gives nil with
 * "protocol \"%.50s\" is already defined", unless the option
 * ProtocolRedefineOk is on: then the existing Protocol object gets the new
 * descriptions and adopted protocols and is returned.  A protocol that
 * would adopt itself gives nil with "protocol \"%.50s\" cannot adopt itself".
 */
ZN_EXPORT Protocol *ZNCategory_DefineProtocol(ZNCategoryRecord *record, const char *name,
                                              ZNDStr *err);
/*
 * Adds C implementations to `cls` as the category "Stuff" of the ObjC
 * language table and installs it; a failing row only gives an assertion
 * warning.  The install's result; 0 for a null table.
 */
ZN_EXPORT int ZNCategory_AddTable(Class cls, const ZNMethodTableEntry *table);

/* ---- Protocol registry ---- */

/* Creates the registry, once. */
ZN_EXPORT void ZNProtocol_Init(void);
/* Enters `protocol` under its name; an existing entry is replaced only with `replace`. */
ZN_EXPORT void ZNProtocol_Register(Protocol *protocol, int replace);
/* Enters the protocols of every class (and those they adopt), once until invalidated. */
ZN_EXPORT void ZNProtocol_Collect(void);
/* Makes the next registry miss collect again. */
ZN_EXPORT void ZNProtocol_Invalidate(void);
/*
 * With a class: the protocol `name` among those the class chain adopts
 * (depth first through adopted protocols).  With Nil: the registry entry,
 * collecting once on a miss, then the runtime's own table.  Nil when none.
 */
ZN_EXPORT Protocol *ZNProtocol_Lookup(Class cls, const char *name);
/* Collects, then the registry entry for `name`, or nil. */
ZN_EXPORT Protocol *ZNProtocol_Find(const char *name);
/*
 * Calls function(argument, protocol, userData) for every registry entry;
 * stops and returns 1 as soon as a call returns 1, else 0.
 */
typedef int (*ZNProtocolEnumFunc)(void *argument, Protocol *protocol, void *userData);
ZN_EXPORT int ZNProtocol_Enumerate(void *argument, ZNProtocolEnumFunc function, void *userData);
/*
 * Calls function(argument, protocol, description, userData) for every
 * class-method (classSide) or instance-method description of `protocol`;
 * a result of 1 stops with 1, 3 stops with 0.  0 for a missing list.
 */
typedef int (*ZNProtocolMethodFunction)(void *argument, Protocol *protocol,
                                        struct objc_method_description *description,
                                        void *userData);
ZN_EXPORT int ZNProtocol_EnumerateMethods(void *argument, Protocol *protocol, int classSide,
                                          ZNProtocolMethodFunction function, void *userData);
/* Prints a protocol (name, adopted protocols, both description lists) to standard output. */
ZN_EXPORT void ZNProtocol_Dump(Protocol *protocol);
/* Prints a description list as -_instance_methods answers it, one line per entry; null prints nothing. */
ZN_EXPORT void ZNProtocol_DumpMethods(void *list);
/* Whether a protocol the class chain adopts conforms to `protocol`. */
ZN_EXPORT BOOL ZNProtocol_ClassConforms(Class cls, Protocol *protocol);
/*
 * Whether `cls` implements every method `protocol` and its adopted
 * protocols describe, with the same types.  `missing` (may be null) gets
 * one group per protocol that lacks some: "{P +a -b:}".
 */
ZN_EXPORT BOOL ZNProtocol_CheckImplementation(Class cls, Protocol *protocol, ZNDStr *missing);
/* Same object, or the same numbers of adopted protocols and of both kinds of descriptions. */
ZN_EXPORT BOOL ZNProtocol_SameShape(Protocol *p1, Protocol *p2);

/*
 * Appends the names of the protocols of every class (ZNList_Protocols) or
 * of one class's own lists (with `recursive`, their adopted protocols
 * too), blank-separated, each once.  A glob `pattern` (null: all) must
 * match; a protocol that does not match hides those it adopts.
 */
ZN_EXPORT void ZNList_Protocols(ZNDStr *out, const char *pattern);
ZN_EXPORT void ZNList_ClassProtocols(Class cls, int recursive, ZNDStr *out, const char *pattern);

ZN_END_DECLS

#endif
