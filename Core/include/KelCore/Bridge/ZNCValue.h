/*
 * C value conversion: script values to C data of a type encoding and back.
 *
 * The engine walks compound types itself (arrays, structures, unions,
 * pointers, bit fields) and calls the language table's converters for
 * every scalar, object, class, selector, string and pointer.  Every
 * function appends a message to `err` and returns 1 on failure, 0 on
 * success; messages of enclosing compounds follow the inner message on
 * lines of their own.  Partial stores are not undone.
 *
 * Flags are the ZNCONV_* bits of <KelCore/Bridge/ZNLang.h>.  A bit field's datum
 * is its unit, as ZNType_FirstMember and ZNIvar_Find give it: for the gcc
 * form b<position><unit><width> the unit has the unit letter's size and the
 * field starts at bit position % unit bits; for the width-only form bN the
 * unit is the 32-bit word at the address and the field starts at the bit in
 * the low byte of the flags.  Fields up to 32 bits wide go through a
 * temporary int and the int slot, wider ones through a temporary unsigned
 * long long and the Q slot; fetched fields are not sign-extended.
 *
 * Owned pointees: when the pointer converter asks the core to allocate a
 * pointee (result 4) under ZNCONV_OWNED, the block comes from the heap and
 * is recorded against the address of the pointer it was stored into.  A
 * later store under ZNCONV_OWNED into the same pointer frees the recorded
 * block once the new pointer is in place (only while the pointer still
 * holds it), together with the owned blocks recorded inside it.  Without
 * ZNCONV_OWNED pointees come from ZNTemp_Cyclic (ZNCONV_CYCLIC_POOL),
 * ZNTemp_Bytes (ZNCONV_AUTORELEASE) or ZNTemp_Alloc.
 */
#ifndef KELCORE_ZNCVALUE_H
#define KELCORE_ZNCVALUE_H

#include <KelCore/ZNDStr.h>
#include <KelCore/Bridge/ZNLang.h>

ZN_BEGIN_DECLS

/*
 * Stores the script value `value` as a C datum of type `type` at `address`.
 * 0, or 1 with a message appended to `err`.  `lang` must not be null.
 */
ZN_EXPORT int ZNCValue_Store(ZNDStr *err, ZNLang *lang, void *value, void *address,
                             const char *type, unsigned long flags);

/*
 * Reads the C datum of type `type` at `address` into a new script value,
 * written to *outValue (a pointer to the script-value word).  0, or 1 with a
 * message; a failed compound fetch leaves *outValue null.
 */
ZN_EXPORT int ZNCValue_Fetch(ZNDStr *err, ZNLang *lang, void *outValue, void *address,
                             const char *type, unsigned long flags);

/*
 * The script value the type makes of `value`: stored into a zero-filled
 * temporary of the type's size and fetched back into *outValue.  Fails with
 * "cannot convert type ..." for a type of unknown size.
 */
ZN_EXPORT int ZNCValue_Coerce(ZNDStr *err, ZNLang *lang, void *value, void *outValue,
                              const char *type, unsigned long flags);

/*
 * Store and fetch through a path into the datum of type `type` at `base`.
 * `path` is a null-terminated array of element texts, applied in order:
 * at an array a decimal index; at a pointer "*" (dereference) or a signed
 * index; at a structure or union a member position or the prefix of a
 * member name (the first member whose name begins with it); "&" as the
 * last element of a fetch gives the address reached, as a pointer.  A null
 * or empty path is a plain store or fetch.  Descending, a store treats the
 * reached datum as owning its memory (ZNCONV_OWNED) and a fetch does not;
 * addresses reached through a pointer are checked (ZNCONV_CHECK).
 */
ZN_EXPORT int ZNCValue_StorePath(ZNDStr *err, ZNLang *lang, void *value, void *base,
                                 const char *type, unsigned long flags, const char *const *path);
ZN_EXPORT int ZNCValue_FetchPath(ZNDStr *err, ZNLang *lang, void *outValue, void *base,
                                 const char *type, unsigned long flags, const char *const *path);

/* The number of owned pointee blocks currently recorded, over the process. */
ZN_EXPORT long ZNCValue_OwnedPointeeCount(void);

ZN_END_DECLS

#endif
