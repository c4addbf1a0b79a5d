// Hooks: the least behaviour for what later work of the bridge fills in
// (message sending and message objects, the mapping of exceptions, method
// support, the helper objects and the module functions of C data, types,
// declarations and Python-defined methods).
#include "KelPyPrivate.h"

#import <Foundation/Foundation.h>

#include <cstring>

namespace {

// Stands for a helper object of the module that is not there yet: every
// use raises KelPyError naming it.
struct Missing {
    PyObject_HEAD const char *name;
};

PyObject *missingError(PyObject *self) {
    PyErr_Format(KelPyError ? KelPyError : PyExc_RuntimeError, "KelPy.%s is not available yet",
                 reinterpret_cast<Missing *>(self)->name);
    return nullptr;
}

PyObject *missingGetAttr(PyObject *self, PyObject *name) {
    PyObject *found = PyObject_GenericGetAttr(self, name);
    if (found || !PyErr_ExceptionMatches(PyExc_AttributeError))
        return found;
    // Python's own probes (help, copy, inspect) ask for special names.
    const char *text = PyUnicode_AsUTF8(name);
    size_t length = text ? strlen(text) : 0;
    if (length > 4 && strncmp(text, "__", 2) == 0 && strcmp(text + length - 2, "__") == 0)
        return nullptr;
    PyErr_Clear();
    return missingError(self);
}

PyObject *missingCall(PyObject *self, PyObject *, PyObject *) { return missingError(self); }

PyObject *missingRepr(PyObject *self) {
    return PyUnicode_FromFormat("<KelPy.%s: not available yet>",
                                reinterpret_cast<Missing *>(self)->name);
}

KELPY_TYPE_RECORD(sMissingType)

PyObject *missingFunction(const char *name, const char *what) {
    PyErr_Format(KelPyError ? KelPyError : PyExc_RuntimeError, "KelPy.%s is not available yet: %s",
                 name, what);
    return nullptr;
}

} // namespace

extern "C" PyObject *KelPyHook_Helper(const char *name) {
    if (!(sMissingType.tp_flags & Py_TPFLAGS_READY)) {
        sMissingType.tp_name = "KelPy.Missing";
        sMissingType.tp_basicsize = sizeof(Missing);
        sMissingType.tp_flags = Py_TPFLAGS_DEFAULT;
        sMissingType.tp_getattro = missingGetAttr;
        sMissingType.tp_call = missingCall;
        sMissingType.tp_repr = missingRepr;
        if (PyType_Ready(&sMissingType) < 0)
            return nullptr;
    }
    Missing *helper = PyObject_New(Missing, &sMissingType);
    if (helper)
        helper->name = name; // the module's static table of names
    return reinterpret_cast<PyObject *>(helper);
}

#define MISSING(fn, name, what)                                                                    \
    extern "C" PyObject *KelPyHook_##fn(PyObject *, PyObject *) {                                  \
        return missingFunction(name, what);                                                        \
    }
#define MISSING_KW(fn, name, what)                                                                 \
    extern "C" PyObject *KelPyHook_##fn(PyObject *, PyObject *, PyObject *) {                      \
        return missingFunction(name, what);                                                        \
    }

MISSING(Method, "Method", "message objects")
