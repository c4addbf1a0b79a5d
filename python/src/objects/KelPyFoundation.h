// Shared by the Foundation wrappers (arrays, strings, dictionaries,
// numbers): the wrapped id of a slot, the mutability check, guarded
// Foundation messages, index and slice keys, and the method tables.
#ifndef KELPY_KELPYFOUNDATION_H
#define KELPY_KELPYFOUNDATION_H

#include "interp/KelPyGuard.h"
#include "interp/KelPyPrivate.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>

#include "convert/KelPyConvertPrivate.h"

namespace kelpyfoundation {

// The id of the wrapper a slot runs for (ZNID_FAILED with the KelPy
// error); a warning when it is not a kind of `kind`.
id self(PyObject *wrapper, Class kind);
// Whether the object is a kind of `mutableClass`; else false with the KelPy error `text`.
bool isMutable(id object, Class mutableClass, const char *text);
// "to Python": the id's Python value, or null with the KelPy error.
PyObject *toPython(id object);
// "to id" with the AutoConvert option's choice; ZNID_FAILED with the
// KelPy error `prefix` followed by the message.
id toId(PyObject *value, const char *prefix);
// A number or string wrapper as its native value (new reference); other values as they are.
PyObject *native(PyObject *value);

// Runs the Foundation code; an exception becomes the pending Python error (false).
template <class F> bool guard(F &&f) {
    KelPyGuard guarded;
    id raised = guarded.run(static_cast<F &&>(f));
    if (!raised)
        return true;
    KelPy_ErrorFromException(raised);
    return false;
}

// A subscript key: an index (kIndex, *index adjusted for negative values
// but not range checked) or a slice of step 1 (kSlice, clamped to
// 0..length with hi >= lo); kFailed with a TypeError.
enum KeyKind { kFailed, kIndex, kSlice };
KeyKind parseKey(PyObject *key, Py_ssize_t length, Py_ssize_t *index, Py_ssize_t *lo,
                 Py_ssize_t *hi);
// Clamps a range the sequence protocol gives.
void clampRange(Py_ssize_t length, Py_ssize_t *lo, Py_ssize_t *hi);
// Whether a repeated value of `length` units n times stays within the
// size the bridge builds; else false with MemoryError.
bool repeatFits(Py_ssize_t length, Py_ssize_t n);

// The rich comparison of a container wrapper of `type` with another
// value: bridged objects by their ids, Python values `accepts` takes
// converted in full; `compare` orders them when the other is a kind of
// `kind`, anything else compares as less.  NotImplemented for other values.
PyObject *richCompare(PyObject *a, PyObject *b, int op, PyTypeObject *type,
                      bool (*accepts)(PyObject *), Class kind, int (*compare)(id, id));

// The type's own entries followed by the generic ones it does not replace
// (a table that lasts for the process).
PyMethodDef *methodTable(const PyMethodDef *own);

} // namespace kelpyfoundation

#endif
