// Shared by the sources of the built-in ObjC language table.
#pragma once

#include <KelCore/ZNDefs.h>

#include <KelCore/Bridge/ZNConvertGeneric.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNType.h>

namespace znobjc {

// Length of the first type of `type`, for "%.*s" in messages.
inline int typeLength(const char *type) { return ZNConvert_TypeLength(type); }

// The identifier of a value, for messages.
const char *nameOf(id object);

// The UTF-8 text of a string, taken under an exception handler; null with
// "cannot get cString from string %s" appended when it cannot be had.
const char *utf8Of(ZNDStr *err, NSString *string);

// A string from `length` bytes of C text: UTF-8, else Latin-1, so that
// no text is lost as nil.
NSString *stringFromBytes(const char *bytes, size_t length);

// Integers: c C B s S i I l L q Q (bit fields arrive as i).
int fetchInteger(ZNDStr *err, void *out, void *address, const char *type, unsigned long flags);
int storeInteger(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags);
// f and d.
int fetchReal(ZNDStr *err, void *out, void *address, const char *type, unsigned long flags);
int storeReal(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags);

// C strings, atoms and char arrays.
int fetchCString(ZNDStr *err, void *out, void *address, const char *type, unsigned long flags);
int storeCString(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags);
int storeAtom(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags);
int fetchCharArray(ZNDStr *err, void *out, void *address, const char *type, unsigned long flags);
int storeCharArray(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags);

// Pointers: ^ and <.
int fetchPointer(ZNDStr *err, void *out, void *address, const char *type, unsigned long flags);
int storePointer(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags);

} // namespace znobjc

ZN_BEGIN_DECLS

/* A start-up step, built after the options have been read. */
void ZNInit_ObjCLanguage(void);

ZN_END_DECLS
