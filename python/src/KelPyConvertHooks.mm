// Hooks of the conversions for later work: message objects as selectors,
// C pointer data, and the C types of instance variables.
#include "KelPyConvertPrivate.h"
#include "KelPyPrivate.h"
#include "KelPyCDatumPrivate.h"

extern "C" PyObject *KelPyHook_PointerValue(const char *, void *pointer, ZNDStr *) {
    // The address, until C data have a type of their own.
    return pointer ? PyLong_FromVoidPtr(pointer) : Py_NewRef(Py_None);
}

extern "C" int KelPyHook_PointerStore(PyObject *value, const char *, void **pointer,
                                      const char **valueType, ZNDStr *err) {
    return KelPyCDatum_StorePointer(value, pointer, valueType, err);
}

extern "C" PyObject *KelPyHook_IvarTypes(id) {
    PyErr_SetString(KelPyError ? KelPyError : PyExc_RuntimeError,
                    "__types__ is not available yet: C types");
    return nullptr;
}
