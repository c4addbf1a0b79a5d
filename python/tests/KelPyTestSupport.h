// The GoogleTest host of the Python bridge: it links libpython and the
// bridge itself, and starts Python with KelPy among its built-in modules,
// once per process.  The main thread keeps the GIL between tests.
#pragma once

#include "interp/KelPyPrivate.h"

#include <string>

// Starts Python (first call) and imports KelPy; the module (borrowed).
PyObject *KelPyTest_Module();
// Runs Python statements in a fresh namespace that holds `KelPy`; the
// namespace (new reference), or null with the error text in *error.
PyObject *KelPyTest_Run(const char *code, std::string *error = nullptr);
// The value of `name` in a namespace made by KelPyTest_Run (borrowed).
PyObject *KelPyTest_Get(PyObject *names, const char *name);
// Text of str() of a Python value ("<error>" when it fails).
std::string KelPyTest_Str(PyObject *value);
