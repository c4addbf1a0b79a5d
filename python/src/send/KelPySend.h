/*
 * Sends from Python: selectors from names, the send entries and bound
 * message objects (KelPySend.mm, KelPyMethod.mm).
 */
#ifndef KELPY_KELPYSEND_H
#define KELPY_KELPYSEND_H

#include "interp/KelPyPrivate.h"

ZN_BEGIN_DECLS

/* ---- Sends (KelPySend.mm) ---- */

void KelPy_LoadSelectorMap(void);

/* Writes the selector name of a Python name; count is the argument count
   plus 2, or -1.  0, or -1 when the name is too long. */
int KelPy_MapSelectorName(id receiver, Class cls, const char *name, ZNDStr *out, int count);

/* The selector (registered), or 0 with a KelPy error pending. */
SEL KelPy_SelectorForName(PyObject *object, const char *name, int argCount);

/* Sends the tuple's items from `first` on; the result, or null with `err`,
   *outException (retained: KelPy_RaiseSendFailure releases it) or a
   Python error set. */
PyObject *KelPy_SendMessage(id receiver, Class cls, SEL sel, int index, PyObject *args,
                            Py_ssize_t first, ZNDStr *err, id *outException, int raw);

/* KelPy_SendMessage of n items. */
PyObject *KelPy_SendItems(id receiver, Class cls, SEL sel, int index, PyObject *const *items,
                          Py_ssize_t n, ZNDStr *err, id *outException, int raw);

/* Raises what a failed send left, releasing its exception (always null). */
PyObject *KelPy_RaiseSendFailure(ZNDStr *err, id exception);

/* The msg_send entries of the wrappers (counts checked by the caller). */
PyObject *KelPy_SendEntry(PyObject *self, PyObject *args, const char *entry);

/* ---- Method objects (KelPyMethod.mm) ---- */

int KelPyMethod_Ready(void);

/* A bound message object (new reference), or null with a Python error. */
PyObject *KelPyMethod_New(PyObject *target, Class cls, const char *name, int index);

/* KelPyMethod_New for an attribute name (a str). */
PyObject *KelPyMethod_NewNamed(PyObject *target, Class cls, PyObject *name, int index);

/* The same with the name's UTF-8 text, valid while the name lives. */
PyObject *KelPyMethod_NewNamedText(PyObject *target, Class cls, PyObject *name, const char *text,
                                   int index);

/* The method object of target.name that Python let go of last, made
   anew (a new reference), or null when none is kept: a plain message of a
   wrapper, called on the thread that calls it. */
PyObject *KelPyMethod_Revive(PyObject *target, PyObject *name);

/* The selector for `argCount` arguments (-1: unknown), or 0. */
SEL KelPyMethod_Selector(PyObject *method, int argCount);

/* Whether the value is a method object with a selector (into *out). */
bool KelPyMethod_SelectorOf(PyObject *value, SEL *out);

/* KelPy.Method(target, name[, class[, index]]). */
PyObject *KelPy_MethodFunction(PyObject *self, PyObject *args);

/* The C-function datum of a method object's implementation (argCount -1: unknown). */
PyObject *KelPyMethod_MakeCFunDatum(PyObject *method, int argCount);

ZN_END_DECLS

#endif
