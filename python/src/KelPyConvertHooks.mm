// Hooks of the conversions for later work: message objects as selectors
// and C data.
#include "KelPyConvertPrivate.h"
#include "KelPyPrivate.h"

extern "C" PyObject *KelPyHook_PointerValue(const char *, void *pointer, ZNDStr *) {
    // The address, until C data have a type of their own.
    return pointer ? PyLong_FromVoidPtr(pointer) : Py_NewRef(Py_None);
}

extern "C" int KelPyHook_PointerStore(PyObject *, const char *, void **, const char **, ZNDStr *) {
    return 2;
}
