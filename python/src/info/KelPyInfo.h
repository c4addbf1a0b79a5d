/*
 * Introspection and C types from Python: the Info object, type objects and
 * the type functions (KelPyInfo.mm, KelPyType*.mm).
 */
#ifndef KELPY_KELPYINFO_H
#define KELPY_KELPYINFO_H

#include "cdata/KelPyCTypes.h"
#include "interp/KelPyPrivate.h"

ZN_BEGIN_DECLS

/* ---- Info (KelPyInfo.mm) ---- */

/* The module's Info object (a new reference), or NULL with a Python error. */
PyObject *KelPyInfo_New(void);

/* ---- Type objects (KelPyType*.mm) ---- */

int KelPyTypeObject_Check(PyObject *value);

/* A type object of an encoding the runtime gave (not checked); text may be null. */
PyObject *KelPyTypeObject_Make(const char *text, const char *encoding, size_t encodingLength);

/* A type object's C text (made on first use; null with a Python error) and encoding. */
const char *KelPyTypeObject_CText(PyObject *type);
const char *KelPyTypeObject_Encoding(PyObject *type);

/* 0 with the encoding of the C type text appended, or 1 with the parser's message. */
int KelPy_ParseCType(const char *text, ZNDStr *out);

/* The index of the named member of a structure or union encoding, or -1 with the reason. */
int KelPy_StructIndex(const char *encoding, const char *member, ZNDStr *err);

/* A method's types (a tuple of type objects) and o.__iv__.__types__ (a dict). */
PyObject *KelPy_MethodTypes(const char *signature);
PyObject *KelPy_IvarTypes(id object);

PyObject *KelPy_TypeEncode(PyObject *self, PyObject *args);
PyObject *KelPy_TypeDecode(PyObject *self, PyObject *args);
PyObject *KelPy_StructIndexFunction(PyObject *self, PyObject *args);
PyObject *KelPy_Unparse(PyObject *self, PyObject *args, PyObject *keywords);

// C types (KelPyType.mm): the `Type` helper, and a type object for a C text,
// an encoding, or both (at least one given).
PyObject *KelPyType_New(void);
PyObject *KelPyTypeObject_New(const char *text, const char *encoding);

ZN_END_DECLS

#endif
