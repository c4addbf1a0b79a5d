/*
 * The object registry and object identifiers.
 *
 * The registry records the objects the core has seen: every object
 * allocated while the option RegisterAllIds is on, classes parsed from
 * identifiers and objects registered explicitly, each until it is freed.
 * It does not retain registered objects; each may keep one companion value,
 * retained when it is an instance and released when the object is freed.
 * The registry is locked: allocation and deallocation happen on any thread.
 *
 * Identifiers are the printable names of objects: "nil", a class name,
 * "#" and a class name for a metaclass, "<Class:0x...>" for an instance.
 *
 * ZNID_FAILED ((id)-1) never names an object and is the failure result
 * throughout.
 */
#ifndef KELCORE_ZNID_H
#define KELCORE_ZNID_H

#include <KelCore/ZNDefs.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/ZNHash.h>
#include <objc/runtime.h>

ZN_BEGIN_DECLS

#define ZNID_FAILED ((id)(intptr_t)-1)

/* Class objects cached when the registry starts (Nil before; ZNObjectClass also when absent). */
ZN_EXPORT extern Class ZNNSStringClass;
ZN_EXPORT extern Class ZNNSMutableStringClass;
ZN_EXPORT extern Class ZNNSArrayClass;
ZN_EXPORT extern Class ZNNSMutableArrayClass;
ZN_EXPORT extern Class ZNNSDictionaryClass;
ZN_EXPORT extern Class ZNNSMutableDictionaryClass;
ZN_EXPORT extern Class ZNNSNumberClass;
ZN_EXPORT extern Class ZNNSSetClass;
ZN_EXPORT extern Class ZNNSMutableSetClass;
ZN_EXPORT extern Class ZNNSObjectClass;
ZN_EXPORT extern Class ZNObjectClass;
/* Instances of these two are never retained or released by the core. */
ZN_EXPORT extern Class ZNNSAutoreleasePoolClass;
ZN_EXPORT extern Class ZNProtocolClass;

/* An allocation or deallocation observer, called on the allocating thread. */
typedef void (*ZNIdObserver)(id object);
/* Called by ZNId_Enumerate; a nonzero result stops the enumeration. */
typedef int (*ZNIdEnumerator)(void *context, id object, void *data);

/* ---- Registry ---- */

/*
 * Enters an unregistered object with kept value nil; returns the object
 * (also when it was registered already), or ZNID_FAILED.  With the option
 * BadObjectCheck on, an object that fails ZNId_Check is refused: the reason
 * is appended to `err`, or without one written as a warning.
 */
ZN_EXPORT id ZNId_RegisterRaw(id object, ZNDStr *err);
/* ZNId_RegisterRaw; a refusal raises NSInvalidArgumentException with the reason. */
ZN_EXPORT id ZNId_Register(id object);
/* The object when registered, else ZNID_FAILED. */
ZN_EXPORT id ZNId_Find(id object);
/* Whether the object is registered (nil always is, once the registry has started). */
ZN_EXPORT int ZNId_Lookup(id object);
/* The object's kept value (nil when none), or ZNID_FAILED when not registered. */
ZN_EXPORT id ZNId_KeptValue(id object);
/*
 * Stores `value` as the object's kept value and returns it; ZNID_FAILED
 * when the object is not registered or the value is ZNID_FAILED (which also
 * gives an assertion warning).  A new value that is an instance is
 * retained; the value replaced, when an instance, is released, and an
 * exception from that release is reported as a warning.
 */
ZN_EXPORT id ZNId_Keep(id object, id value);
/*
 * Calls function(context, object, data) for every registered object, until
 * one call returns nonzero, and returns that result (0 when none did).
 * Objects registered or freed meanwhile may or may not be visited; a freed
 * object never is.
 */
ZN_EXPORT int ZNId_Enumerate(void *context, ZNIdEnumerator function, void *data);
/*
 * A copy of the registry (object -> kept value) made by the call, replacing
 * the copy the previous call made; it is not updated as objects come and
 * go.  Use it on one thread at a time.
 */
ZN_EXPORT ZNHashTable *ZNId_Table(void);
/* Prints every registered object and its kept value to standard output. */
ZN_EXPORT void ZNId_Print(void);
/* Called by a bridge after it drops its reference to an object; does nothing. */
ZN_EXPORT void ZNId_Forgotten(void);

/*
 * Deallocation observers are called, newest first, with each registered
 * object being freed; allocation observers with each object allocated
 * while RegisterAllIds is on.  Adding a function twice keeps one entry.
 * Removal returns 0, or nonzero when the function was not observing.
 */
ZN_EXPORT void ZNId_AddDeallocObserver(ZNIdObserver function);
ZN_EXPORT int ZNId_RemoveDeallocObserver(ZNIdObserver function);
ZN_EXPORT void ZNId_AddAllocObserver(ZNIdObserver function);
ZN_EXPORT int ZNId_RemoveAllocObserver(ZNIdObserver function);

/* ---- Identifiers ---- */

/*
 * Appends the identifier of `object`: "nil"; "<BAD 0x...: reason>" for an
 * object that fails ZNId_Check; a class's name; "#" and the name for a
 * metaclass; "<Class:0x...>" for an instance (a private per-object class,
 * whose name begins with '@', shows its superclass's name unless the
 * Expert option is set).
 */
ZN_EXPORT void ZNId_AppendName(id object, ZNDStr *ds);
/* The identifier in a per-thread buffer, valid until the thread's next call. */
ZN_EXPORT const char *ZNId_Name(id object);
/* The identifier as an autoreleased NSString. */
ZN_EXPORT id ZNId_ToString(id object);

/*
 * Reads up to 16 hex digits (either case) after an optional "0x" and sets
 * *end (may be null) after them.  With `requirePrefix` and no "0x",
 * nothing is read: 0 and *end = text.
 */
ZN_EXPORT uintptr_t ZNId_ParseHex(const char *text, const char **end, int requirePrefix);
/*
 * The object an identifier names, or ZNID_FAILED.  Accepted: null text,
 * "nil", "Nil"; "0x" and hex digits; a class name; "#" and a class name;
 * "<Class>"; "<Class: 0xhex>", "<Class:0xhex>", "<Class@0xhex>";
 * "Class@hex" and "@Class@hex" (hex with or without "0x").  The class must
 * exist; an address is not checked.  A class or metaclass named is
 * registered.
 */
ZN_EXPORT id ZNId_ParseName(const char *text);
/* ZNId_ParseName; text that is no identifier raises NSInvalidArgumentException. */
ZN_EXPORT id ZNId_Parse(const char *text);
/*
 * ZNId_ParseName for an object that must be registered and, when the
 * identifier names a class, be a kind of that class (an address may have
 * been reused since the identifier was written).  ZNID_FAILED with the
 * reason appended to `err` (may be null) otherwise.
 */
ZN_EXPORT id ZNId_ParseRegistered(const char *text, ZNDStr *err);
/*
 * Raises ZNVantorDoesNotRecognizeException (ZNKelSysException while that
 * name is not defined or not set) with the reason "<identifier> does not
 * respond to <selector>", built in the thread's scratch string.
 */
ZN_EXPORT ZN_NORETURN void ZNId_RaiseDoesNotRespond(id object, SEL selector);

/* ---- Checks ---- */

/*
 * Null when `object` is nil, registered, a known class, or reads as an
 * object of a valid class; else the reason: "illegal id pointer",
 * "illegal class", "freed object" or "not an object nor a class".  Any
 * word may be passed: memory is only read through a safe probe.
 */
ZN_EXPORT const char *ZNId_Check(id object);
/*
 * Whether `object` is an instance of `cls` or of one of its subclasses (a
 * class object is an instance of its metaclass), asked of the runtime: no
 * message is sent, so any object answers (proxies, whose messages go to
 * another process, and objects of classes not rooted in NSObject among
 * them).  0 for nil or Nil.  Ask this, never -isKindOfClass:, of an object
 * a script or another process handed over.
 */
ZN_EXPORT int ZNId_IsKindOf(id object, Class cls);
/*
 * ZNId_IsKindOf, except that a proxy for an object of another process is
 * asked (-isKindOfClass:), since its own class says nothing of the object
 * behind it: once per proxy and class, the answer kept until the proxy is
 * freed.  A proxy whose process does not answer is a kind of nothing (and
 * is asked again next time).  For the containers scripts use as their own.
 */
ZN_EXPORT int ZNId_ClaimsKindOf(id object, Class cls);
/*
 * Whether `object` is a class object (a class or a metaclass: its own class
 * is a metaclass), and whether it is a class that is no metaclass; 0 for
 * nil.  Asked of the runtime, as ZNId_IsKindOf.
 */
static inline int ZNId_IsClass(id object) {
    return object && class_isMetaClass(object_getClass(object));
}
static inline int ZNId_IsPlainClass(id object) {
    return ZNId_IsClass(object) && !class_isMetaClass((Class)object);
}
/*
 * 0 when `object` fits the type encoding, else 1 with a message appended to
 * `err` (may be null): `prefix`, the identifier and " is not a class" (for
 * "#"), " does not conform to protocol <P>" (for @"<P>") or " is not a kind
 * of <C>" (for @"C").  nil, other types and "@" without a name always fit.
 */
ZN_EXPORT int ZNId_CheckType(id object, const char *type, const char *prefix, ZNDStr *err);
/*
 * Null when `address` may hold a value of `type`, else "NULL pointer" or
 * "illegal address" (not aligned for the type; bit fields and empty types
 * are not checked).
 */
ZN_EXPORT const char *ZNAddr_Check(const char *type, const void *address);
/* "NULL address" for a null address, else null. */
ZN_EXPORT const char *ZNAddr_CheckNull(const char *type, const void *address);
/*
 * Null when the `size` bytes at `address` can be read, probed page by page
 * without taking a signal; else "NULL pointer" or "illegal address".
 */
ZN_EXPORT const char *ZNAddr_CheckReadable(const void *address, size_t size);

ZN_END_DECLS

#endif
