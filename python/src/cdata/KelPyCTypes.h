// C types, C pointers and C data as Python objects: what each kind makes of
// the others.  Every function returns a new reference, or null with a Python
// error set.
#pragma once

#include "interp/KelPyPrivate.h"

extern "C" {

// C pointers (KelPyCPointer.mm).  A null type means "^v"; flags 0x2: auto
// (the pointer owns its memory).
PyObject *KelPyCPointer_New(const char *type, void *address, int count, int flags);

// C data (KelPyCDatum*.mm): the `C` namespace, and datums named, anonymous
// (a pointer or function encoding, a symbol or null), at an address, or at
// an address as `count` elements of `type`.
PyObject *KelPyC_New(void);
PyObject *KelPyCDatum_NewNamed(const char *name);
PyObject *KelPyCDatum_NewAnonymous(const char *encoding, const char *symbol);
PyObject *KelPyCDatum_NewAt(const char *encoding, void *address);
PyObject *KelPyCDatum_NewPointee(const char *type, void *address, int count);
}

ZN_BEGIN_DECLS

/* ---- C pointers (KelPyCPointer.mm) ---- */

int KelPyCPointer_Ready(void);
int KelPyCPointer_Check(PyObject *value);
const char *KelPyCPointer_TypeText(PyObject *pointer);
void *KelPyCPointer_Address(PyObject *pointer);
int KelPyCPointer_Count(PyObject *pointer);
int KelPyCPointer_Flags(PyObject *pointer);

/* Pointer store of a C pointer: 0 with its address and type, 2 for other values. */
int KelPyCPointer_StoreAddress(PyObject *value, void **pointer, const char **valueType);

/* Module functions. */
PyObject *KelPy_CPointerFunction(PyObject *self, PyObject *args);

/* ---- C functions and globals (KelPyCFunHelpers.mm) ---- */

PyObject *KelPyCFun_New(void);
PyObject *KelPyCGlob_New(void);

ZN_END_DECLS
