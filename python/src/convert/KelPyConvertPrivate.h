// Shared by the conversion and variable units: text and number helpers
// between Python values and Foundation objects, and the converter table.
#ifndef KELPY_CONVERT_PRIVATE_H
#define KELPY_CONVERT_PRIVATE_H

#include <Python.h>

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNId.h>
#include <KelCore/Bridge/ZNLang.h>

#include <stdint.h>

extern "C" {

extern ZNConverterTable KelPy_Converters;

/* A str of the NSString's characters (UTF-16, so NULs and pairs survive);
   a new reference, or null with a message. */
PyObject *KelPyText_FromNSString(id string, ZNDStr *err);
/* An autoreleased NSString of a str, or ZNID_FAILED with "Python object is
   not a string" (also for an unpaired surrogate). */
id KelPyText_ToNSString(PyObject *value, ZNDStr *err);

/* A new NSString of a str (not autoreleased), or ZNID_FAILED as
   KelPyText_ToNSString. */
id KelPyText_NewNSString(PyObject *value, ZNDStr *err);

/*
 * Kept per thread (KelPyTextCache.mm).  The NSString of an interned str
 * given as a send's argument: the one made for it last time when the
 * thread has it, else a new one kept for next time; valid until the
 * thread's outermost send has returned.  nil for other values (convert
 * them as usual), ZNID_FAILED as KelPyText_ToNSString.
 */
id KelPyText_ArgumentNSString(PyObject *value, ZNDStr *err);
/* The str last made on this thread for an immutable NSString (new
   reference), or null. */
PyObject *KelPyText_CachedStr(id string);
/* Keeps the str made for an NSString of an immutable class for next time. */
void KelPyText_KeepStr(id string, PyObject *str);
/* Bracket each send from Python (nested ones too); the end takes what
   the beginning returned. */
void *KelPyText_SendBegin(void);
void KelPyText_SendEnd(void *begun);

/* Passed by the bridge's sends with their argument conversions (the core
   hands conversion flags on untouched): the values need to live only
   until the call has returned. */
#define KELPY_CONV_SEND_ARGUMENT (1UL << 40)

/* An int of the NSNumber: exact for integer types, a bool for booleans; a
   float unless a floating value is whole.  New reference, or null. */
PyObject *KelPyNumber_FromNSNumber(id number, ZNDStr *err);
/* An autoreleased NSNumber of an int (long, else unsigned long long), or
   ZNID_FAILED with "Python object is not an integer". */
id KelPyNumber_FromInt(PyObject *value, ZNDStr *err);

/*
 * The 64 bits of an integer value: an int, else the result of __index__,
 * else of __int__ (never text).  False when there is none or it fits no
 * 64-bit type; the Python error is cleared.
 */
bool KelPyNumber_Word(PyObject *value, uint64_t *bits);

/* Collections converted element by element, with the depth rule of the
   deep conversions (at 0 or more plain, below ordinary). */
PyObject *KelPy_ArrayToPython(id array, ZNDStr *err, int depth);
PyObject *KelPy_DictionaryToPython(id dictionary, ZNDStr *err, int depth);
id KelPy_SequenceToArray(PyObject *sequence, ZNDStr *err, int depth);
id KelPy_DictToDictionary(PyObject *dictionary, ZNDStr *err, int depth);

} // extern "C"

// Converter-table slots of the number and text units.
namespace kelpyconv {
int fetchInteger(ZNDStr *err, void *out, void *address, const char *type, unsigned long flags);
int storeInteger(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags);
int fetchReal(ZNDStr *err, void *out, void *address, const char *type, unsigned long flags);
int storeReal(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags);
int fetchCString(ZNDStr *err, void *out, void *address, const char *type, unsigned long flags);
int storeCString(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags);
int storeAtom(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags);
int fetchCharArray(ZNDStr *err, void *out, void *address, const char *type, unsigned long flags);
int storeCharArray(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags);
/* The one type's length in the encoding, for messages. */
int typeLength(const char *type);
} // namespace kelpyconv

/* NSData, looked up once (a class message in gcc's runtime looks its class
   up by name each time). */
static inline Class KelPy_NSDataClass(void) {
    static Class cls = objc_lookUpClass("NSData");
    return cls;
}

ZN_BEGIN_DECLS

/* ---- Value conversions (KelPyConvert*.mm) ---- */

void KelPy_CreateLanguageTable(void);
void KelPy_RegisterConverters(void);
PyObject *KelPy_ValueFromId(id object, ZNDStr *err);
PyObject *KelPy_ValueFromIdOrError(id object);
PyObject *KelPy_ValueFromIdOrRaise(id object);
id KelPy_IdFromValue(PyObject *value, ZNDStr *err);
id KelPy_IdFromValueOrError(PyObject *value);
id KelPy_IdFromValueOrRaise(PyObject *value);
id KelPy_IdFromValueAuto(PyObject *value, ZNDStr *err);
PyObject *KelPy_RawValueFromId(id object, ZNDStr *err);
PyObject *KelPy_RawValueFromIdOrError(id object);
PyObject *KelPy_PlainValueFromId(id object, ZNDStr *err, int depth);
PyObject *KelPy_DeepValueFromId(id object, ZNDStr *err);
PyObject *KelPy_ShallowValueFromId(id object, ZNDStr *err);
PyObject *KelPy_ShallowValueFromIdOrError(id object);
id KelPy_PlainIdFromValue(PyObject *value, ZNDStr *err, int depth);
id KelPy_DeepIdFromValue(PyObject *value, ZNDStr *err);
id KelPy_WrapFallback(PyObject *value, ZNDStr *err);
void KelPy_RegisterBoundClass(Class cls, PyObject *pythonClass);
void KelPy_DumpConverters(void);

ZN_END_DECLS

#endif
