// C types, C pointers and C data as Python objects: what each kind makes of
// the others.  Every function returns a new reference, or null with a Python
// error set.
#pragma once

#include "KelPyPrivate.h"

extern "C" {

// C pointers (KelPyCPointer.mm).  A null type means "^v"; flags 0x2: auto
// (the pointer owns its memory).
PyObject *KelPyCPointer_New(const char *type, void *address, int count, int flags);

// C types (KelPyType.mm): the `Type` helper, and a type object for a C text,
// an encoding, or both (at least one given).
PyObject *KelPyType_New(void);
PyObject *KelPyTypeObject_New(const char *text, const char *encoding);

// C data (KelPyCDatum*.mm): the `C` namespace, and datums named, anonymous
// (a pointer or function encoding, a symbol or null), at an address, or at
// an address as `count` elements of `type`.
PyObject *KelPyC_New(void);
PyObject *KelPyCDatum_NewNamed(const char *name);
PyObject *KelPyCDatum_NewAnonymous(const char *encoding, const char *symbol);
PyObject *KelPyCDatum_NewAt(const char *encoding, void *address);
PyObject *KelPyCDatum_NewPointee(const char *type, void *address, int count);
}
