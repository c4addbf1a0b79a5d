// The C datum record shared by the units of C data.
#pragma once

#include "cdata/KelPyCTypes.h"

#include <KelCore/ZNCFun.h>

#include <string>
#include <vector>

extern "C" {

// One record for the three datum types.  A named datum's entry belongs to
// the registry; an anonymous datum's entry is its own.
struct KelPyCDatumRecord {
    PyObject_HEAD char *name;
    ZNCFunEntry *entry;
    int generation;
    unsigned int flags;
    int count;
};

#define KELPY_CDATUM_AUTO 0x2u

extern PyTypeObject KelPyCDatum_Type;
extern PyTypeObject KelPyCFunDatum_Type;
extern PyTypeObject KelPyCPtrDatum_Type;

// Whether the value is one of the three datum types.
int KelPyCDatum_Check(PyObject *value);
// Readies the three types; 0, or -1 with a Python error.
int KelPyCDatum_Ready(void);
// The resolved entry (the datum's type follows the entry's kind), or null with a Python error.
ZNCFunEntry *KelPyCDatum_Entry(PyObject *datum);
PyObject *KelPyCDatum_Copy(PyObject *datum);
// The element type, address and element size of a data datum; 0, or -1 with a Python error.
int KelPyCDatum_Pointee(PyObject *datum, const char **type, char **address, long *size);
PyObject *KelPyCDatum_Fetch(PyObject *datum, PyObject *key, int raw);
int KelPyCDatum_Store(PyObject *datum, PyObject *value, PyObject *key);
// A datum of the function type `prototype` at `address` (a method's implementation).
PyObject *KelPyCDatum_NewFunction(const char *prototype, void *address);

// Pointer store of a datum: 0 with its address (and its type), 2 when the
// value is no datum, 1 with the message in `err`.
int KelPyCDatum_StorePointer(PyObject *value, void **outPointer, const char **outType, ZNDStr *err);

// The slots and methods of the units.
void KelPyCDatum_FillNumberSlots(PyNumberMethods *number);
void KelPyCDatum_FillAccessSlots(PySequenceMethods *sequence, PyMappingMethods *mapping);
PyObject *KelPyCDatum_GenericGetAttr(PyObject *self, PyObject *name);
PyObject *KelPyCDatum_PtrGetAttr(PyObject *self, PyObject *name);
int KelPyCDatum_PtrSetAttr(PyObject *self, PyObject *name, PyObject *value);
PyObject *KelPyCDatum_FunCall(PyObject *self, PyObject *args, PyObject *keywords);

// C function calls: the arguments converted by the signature, the GIL given up
// during the call.  The result, or null with `err`, a Python error or
// *outException (retained, as a send leaves it) set.
PyObject *KelPy_CallCFunction(ZNCFunEntry *entry, PyObject *args, ZNDStr *err, id *outException,
                              int raw);
}

// The core's checks of an address for `size` bytes of `type`: true, or
// false with ValueError "<prefix>: <reason>".
bool KelPyCData_CheckPlace(const char *prefix, const char *type, const char *at, size_t size);
// Converts `value` into the element of type `type` (`size` bytes) at `at`,
// after the checks of the place when asked: 0, or -1 with a Python error
// ("store error: ..." for a value the type refuses).
int KelPyCData_StoreElement(PyObject *value, char *at, const char *type, size_t size,
                            bool checkPlace);
// Stores the items of a sequence (never a str) as elements of `type` ("c"
// for "v") from `start`, `step` bytes apart, no more than `limit` of them:
// 0, or -1 with a Python error ("cannot store non-sequence").
int KelPyCData_StoreSequence(PyObject *value, char *start, const char *type, long step,
                             Py_ssize_t limit, bool checkPlace);

// The element type of a type text: after its element name and qualifiers.
const char *KelPyCDatum_ElementType(const char *typeText);
// A member path: null -> empty; a str -> its parts between "."; a sequence of str.
// False with TypeError.
bool KelPy_PathFromKey(PyObject *key, std::vector<std::string> *path);
