// Hooks of the conversions for later work: message objects as selectors
// and C data.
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
