// Stores into C memory from Python, shared by C pointers and C data: one
// element, or the items of a sequence one element after another.
#include "cdata/KelPyCDatumPrivate.h"
#include "interp/KelPyGuard.h"

#include <KelCore/Bridge/ZNCDataBlocks.h>
#include <KelCore/Bridge/ZNCValue.h>

#include <cstdio>

namespace {

// Elements are written with the core's address and object checks.
constexpr unsigned long kElementStoreFlags = ZNCONV_CHECK | ZNCONV_OWNED | ZNCONV_CYCLIC_POOL;

} // namespace

bool KelPyCData_CheckPlace(const char *prefix, const char *type, const char *at, size_t size) {
    const char *why = ZNAddr_Check(type, at);
    if (!why)
        why = ZNAddr_CheckReadable(at, size);
    if (!why)
        return true;
    char place[40];
    snprintf(place, sizeof place, "@0x%lx)", (unsigned long)(uintptr_t)at);
    PyErr_Format(PyExc_ValueError, "%s: %s (\"%s\"%s", prefix, why, type, place);
    return false;
}

int KelPyCData_StoreElement(PyObject *value, char *at, const char *type, size_t size,
                            bool checkPlace) {
    if (checkPlace && !KelPyCData_CheckPlace("store error", type, at, size))
        return -1;
    ZNDStrHolder err;
    int rc = 1;
    KelPyGuard guarded;
    id raised = guarded.run(
        [&] { rc = ZNCValue_Store(err.get(), KelPy_Lang, value, at, type, kElementStoreFlags); });
    if (raised) {
        KelPy_ErrorFromException(raised);
        return -1;
    }
    if (rc) {
        PyErr_Clear();
        PyErr_Format(PyExc_ValueError, "store error: %s", err.c_str());
        return -1;
    }
    return 0;
}

int KelPyCData_StoreSequence(PyObject *value, char *start, const char *type, long step,
                             Py_ssize_t limit, bool checkPlace) {
    if (!PySequence_Check(value) || PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "cannot store non-sequence");
        return -1;
    }
    PyObject *items = PySequence_Fast(value, "cannot store non-sequence");
    if (!items)
        return -1;
    const char *element = *type == 'v' ? "c" : type;
    Py_ssize_t n = PySequence_Fast_GET_SIZE(items);
    int rc = 0;
    for (Py_ssize_t k = 0; rc == 0 && k < n && k < limit; k++)
        rc = KelPyCData_StoreElement(PySequence_Fast_GET_ITEM(items, k), start + k * step, element,
                                     (size_t)step, checkPlace);
    Py_DECREF(items);
    return rc;
}
