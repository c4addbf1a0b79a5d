// Python classes bound to Objective-C classes and methods added from Python.
#pragma once

#include "interp/KelPyPrivate.h"

extern "C" {

// Binds a Python class to an Objective-C class.  `ivars` and `methods` come
// from the script-level class_bind and are not used.  False with the message
// in `err`.
bool KelPy_BindClass(Class cls, PyObject *pythonClass, PyObject *ivars, PyObject *methods,
                     ZNDStr *err);

// Adds the methods to `target` (a class wrapper, a Python class, or an object
// wrapper), as the category `name` when `asCategory`.  0, or -1 with a Python
// error set.
int KelPy_AddMethods(PyObject *target, const char *name, PyObject *methods, PyObject *protocols,
                     int asCategory);
}
