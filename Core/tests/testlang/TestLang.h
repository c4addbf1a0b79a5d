/*
 * TestLang, the smallest bridge: fill these tables.
 *
 * A language reaches the core through two tables; <KelCore/ZNBridge.h>
 * names the rest of the contract (hooks, thread slots, observers), which a
 * bridge takes up only where its language needs it.
 *
 *   1. The converter table (`converters` in TestLang.mm): for each C type
 *      letter a fetch (C datum to script value) and a store (script value
 *      to C datum), and the six sequence operations with which the core
 *      walks arrays, structures and unions itself.  ZNLang_New registers it
 *      under the language's name (TestLang_Table); the core checks the
 *      layout of the language table the bridge was built with.
 *   2. The dispatch table (`dispatchTable` in TestLangDispatch.mm): the
 *      bridge's steps of an incoming call of a script method, of which only
 *      `run` is required, given with ZNLang_SetDispatch, and the method
 *      slots retainMethod and releaseMethod that keep the bodies' handles.
 *
 * With these the core sends messages with script values as arguments
 * (ZNSend_Call converts them through the converter table) and runs script
 * methods installed in real classes (ZNMethod_Dispatch calls the dispatch
 * table).  TestLangSend.h makes the language's sends on the one entry a
 * bridge calls and defines classes with script methods.  A new language starts from a copy of this folder, with its own
 * values in place of TLValue; the core's tests and benchmarks use it as
 * their language.
 *
 * A script value is a heap TLValue passed through the core as `void *`.
 * A fetch converter's out value is a `TLValue **`; a store converter's value
 * is a `TLValue *` (null counts as none).  A TLValue owns its list items and
 * retains its object.
 *
 * Converters:
 *   integers  store Int or UInt at the slot's real width (truncating);
 *             fetch Int for signed letters, UInt for unsigned ones and B.
 *             Under ZNCONV_PROMOTED the datum is a 64-bit slot: the store
 *             writes the value sign- or zero-extended from the letter's
 *             width, the fetch reads the letter's width from the low bytes.
 *   f d       store Double, Int or UInt; fetch Double.
 *   @ #       store Object, Class, none (nil) or Text (an autoreleased
 *             NSString, objects only); fetch Object / Class.
 *   :         store Selector, Text (registered by name) or none; fetch Selector.
 *   * %       store Text (see below) or none; fetch Text, or none for NULL.
 *             Under ZNCONV_OWNED the C string is a heap copy and the string
 *             it replaces is freed; otherwise it comes from ZNTemp_Cyclic
 *             (ZNCONV_CYCLIC_POOL), ZNTemp_Bytes (ZNCONV_AUTORELEASE) or
 *             ZNTemp_Alloc.  Atoms are interned for the process.
 *   ^ <       store Pointer or none; a List returns 4 so that the core
 *             allocates the pointee and stores the list into it; fetch Pointer,
 *             whose text is the whole type text the fetch was given.
 *   v         store accepts anything; fetch gives none.
 *   [Nc] [NC] store of Text copies up to N bytes (NUL-padded) and is final;
 *             any other value, and every fetch, is left to the core.
 *   generic   fails unless ZNCONV_IGNORE_UNCONVERTIBLE; the bit-field slot
 *             reports an assertion and fails.
 * Sequences are Lists; `get item` lends the list's own item (released items
 * are only counted, see TL::OutstandingItems).
 */
#pragma once

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <KelCore/ZNBridge.h>

namespace TL {
enum class Kind { None, Int, UInt, Double, Text, Object, Class, Selector, Pointer, List };
}

struct TLValue {
    TL::Kind kind = TL::Kind::None;
    long long i = 0;              /* Int */
    unsigned long long u = 0;     /* UInt */
    double d = 0;                 /* Double */
    std::string text;             /* Text; a fetched Pointer's type */
    id object = nil;              /* Object (retained), Class */
    SEL sel = nullptr;            /* Selector */
    void *pointer = nullptr;      /* Pointer */
    std::vector<TLValue *> items; /* List; entries may be null */

    TLValue() = default;
    ~TLValue();
    TLValue(const TLValue &) = delete;
    TLValue &operator=(const TLValue &) = delete;
};

namespace TL {

/* Constructors: each returns a new heap value the caller owns. */
TLValue *none();
TLValue *Int(long long v);
TLValue *UInt(unsigned long long v);
TLValue *Double(double v);
TLValue *Text(const std::string &v);
TLValue *Object(id v);
TLValue *Klass(Class v);
TLValue *Sel(SEL v);
TLValue *Sel(const char *name); /* registered by name */
TLValue *Ptr(void *v);
/* Takes ownership of the items. */
TLValue *List(std::initializer_list<TLValue *> items);
TLValue *List(std::vector<TLValue *> items);
/* A deep copy (null for null). */
TLValue *Copy(const TLValue *v);

/* Frees a value and its items; null does nothing. */
void Free(TLValue *v);
struct Deleter {
    void operator()(TLValue *v) const { Free(v); }
};
using Holder = std::unique_ptr<TLValue, Deleter>;

/* Deep equality; null equals none; selectors compare by name, doubles by value. */
bool Equal(const TLValue *a, const TLValue *b);
/* A readable form: none, 5, 5u, 2.5, "text", <NSObject 0x...>, #NSObject,
   @sel(name), ptr(0x...), [a, b]. */
std::string Repr(const TLValue *v);

/* get-item calls not yet matched by release-item calls, over the process. */
long OutstandingItems();

} // namespace TL

/* Lets gtest print values and Holders. */
void PrintTo(const TLValue &v, std::ostream *os);
inline void PrintTo(const TL::Holder &v, std::ostream *os) { *os << TL::Repr(v.get()); }

/* The converter table of the test language. */
ZNConverterTable *TestLang_Converters(void);
/* The language table "TestLang", created with ZNLang_New on first use. */
ZNLang *TestLang_Table(void);
