// Shared by the units of bound classes (KelPyBind.mm, KelPyPatches.mm,
// KelPyKeyValue.mm) and the forwarding of ZNPyObjectForward.mm.
#pragma once

#include "interp/KelPyInterpPrivate.h"
#include "define/KelPyDefine.h"

#include <KelCore/ZNCategory.h>

#ifdef __OBJC__
@class NSInvocation;
@class NSMethodSignature;
#endif

extern "C" {

// 1 error, 4 no ivar group, else ZNParse_IvarDecls's result.
int KelPy_DocIvars(PyObject *pythonClass, Class cls, Class superclass, ZNDStr *err);
// The names group as a tuple, None without one, null on a malformed one.
PyObject *KelPy_DocVarNames(PyObject *pythonClass, ZNDStr *err);
int KelPy_AddMethod(Class cls, ZNCategoryRecord *category, PyObject *callable,
                    const char *prototype, int flags, ZNDStr *err);

// Patches (KelPyPatches.mm): checks before binding (1 with a message),
// the changes made when a class is bound, and the pairing's watch of an
// instance, which releases its object when the instance goes.
int KelPy_PreparePatches(PyObject *pythonClass, ZNDStr *err);
void KelPy_ApplyPatches(PyObject *pythonClass, Class cls);
int KelPy_IsMethodDescriptor(PyObject *value);
PyObject *KelPy_DescriptorFunction(PyObject *value); // borrowed

// Key-value rows (KelPyKeyValue.mm).
id KelPy_AllKeys(id self, SEL _cmd);
id KelPy_ClassAllKeys(id self, SEL _cmd);
id KelPy_ObjectForKeyImp(id self, SEL _cmd, id key);
void KelPy_SetObjectForKeyImp(id self, SEL _cmd, id value, id key);
__attribute__((visibility("default"))) id KelPy_objectForKey(id self, SEL _cmd, id key);
__attribute__((visibility("default"))) void KelPy_setObjectForKey(id self, SEL _cmd, id value,
                                                                  id key);
// New reference, or null with NameError; true, or false with a Python error.
PyObject *KelPy_PyGetKey(PyObject *object, PyObject *key);
bool KelPy_PySetKey(PyObject *object, PyObject *value, PyObject *key);
}
