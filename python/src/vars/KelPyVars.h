/*
 * Instance and extra variables from Python (KelPyIvar.mm, KelPyIvarView.mm).
 */
#ifndef KELPY_KELPYVARS_H
#define KELPY_KELPYVARS_H

#include "convert/KelPyConvertPrivate.h"
#include "interp/KelPyPrivate.h"

ZN_BEGIN_DECLS

/* ---- Instance and extra variables (KelPyIvar*.mm) ---- */

PyObject *KelPyIvar_Get(id object, PyObject *name, int raw, int extra);
int KelPyIvar_Set(id object, PyObject *name, PyObject *value, int extra);
PyObject *KelPyIvar_Enumerate(id object, PyObject *container, KelPyIvarCallback callback);
PyObject *KelPyIvarObject_New(PyObject *owner, int extra);

/* Readies the view type; 0, or -1 with a Python error set. */
int KelPyIvarObject_Ready(void);

/* The names of the object's instance variables (a tuple in the core's
   order) and of its extra variables; None for nil, NULL with an error. */
PyObject *KelPyIvar_Names(id object);
PyObject *KelPyXvar_Names(id object);

ZN_END_DECLS

#endif
