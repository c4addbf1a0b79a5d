/*
 * Definitions from Python: documented instance variables, class autoload
 * and the declaration functions (KelPyBind.mm, KelPyAutoload.mm,
 * KelPyDeclare.mm).
 */
#ifndef KELPY_KELPYDEFINE_H
#define KELPY_KELPYDEFINE_H

#include "interp/KelPyPrivate.h"

ZN_BEGIN_DECLS

/* ---- Bound classes (KelPyBind.mm) ---- */

/*
 * Adds the instance variables the Python class's documentation declares to
 * `cls`, not yet registered: 1 on error (the message in `err`), 4 when it
 * declares none, else the result of ZNParse_IvarDecls.
 */
int KelPy_DocIvars(PyObject *pythonClass, Class cls, Class superclass, ZNDStr *err);

/* ---- Class autoload (KelPyAutoload.mm) ---- */

/* The core's autoload hook: KelPy.load_class with a one-identifier name. */
Class KelPy_LoadClass(const char *name);

/* KelPy.load_class(name): imports the module of that name. */
PyObject *KelPy_LoadClassFunction(PyObject *self, PyObject *args);

/* Adds KelPy_LoadClass to the core's autoload chain, once. */
void KelPy_InitAutoload(void);

/* ---- Bound classes (KelPyBind.mm, KelPyPatches.mm) ---- */

/* The wrappers' category(methods [, name [, protocols]]) and extend(methods). */
PyObject *KelPy_AddMethodsEntry(PyObject *self, PyObject *args, const char *entry);

/* The metaclass the module offers as BoundType (a new type). */
PyObject *KelPy_NewBoundType(void);

/* The class record of a Python class, made (and an automatic subclass
   bound) on first use; null with the message in `err`. */
ZNClassInfo *KelPy_PythonClassInfo(PyObject *pythonClass, ZNDStr *err);

/* Called when an instance of a bound class is paired: its object is
   released when the instance goes. */
void KelPy_WatchInstance(PyObject *instance);

/* ---- Declarations (KelPyDeclare.mm) ---- */

PyObject *KelPy_cdefine(PyObject *self, PyObject *args, PyObject *keywords);
PyObject *KelPy_cinclude(PyObject *self, PyObject *args, PyObject *keywords);
PyObject *KelPy_cimp(PyObject *self, PyObject *args);

ZN_END_DECLS

#endif
