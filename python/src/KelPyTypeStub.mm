// Stand-ins for C pointers and C type objects until they are built: each
// raises KelPyError.
#include "KelPyCTypes.h"

namespace {
PyObject *missing() {
    PyErr_SetString(KelPyError ? KelPyError : PyExc_RuntimeError, "C types are not available yet");
    return nullptr;
}
} // namespace

extern "C" PyObject *KelPyCPointer_New(const char *, void *, int, int) { return missing(); }
extern "C" PyObject *KelPyType_New(void) { return missing(); }
extern "C" PyObject *KelPyTypeObject_New(const char *, const char *) { return missing(); }
