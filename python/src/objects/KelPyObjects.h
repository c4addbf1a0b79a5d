/*
 * Objects as Python values: the identity registry, wrappers and their
 * types, proxies of Python values, and the Foundation wrappers' slots.
 */
#ifndef KELPY_KELPYOBJECTS_H
#define KELPY_KELPYOBJECTS_H

#include "interp/KelPyPrivate.h"

ZN_BEGIN_DECLS

/* ---- Identity registry (KelPyRegistry.mm) ---- */

void KelPy_InitRegistry(void);
PyObject *KelPy_WrapperForId(id object, ZNDStr *err);
PyObject *KelPy_WrapperForIdOrError(id object);

/* Whether the id has a Python object: the language table's hasObjectValue. */
int KelPy_HasObjectValue(id object);

/* The registered Python object (borrowed) or NULL. */
PyObject *KelPy_LookupId(id object);
int KelPy_Bind(id object, PyObject *value);
id KelPy_Unbind(PyObject *instance);

/* None: nil; a wrapper: its id; a bound or proxied value: its id. */
id KelPy_IdForObject(PyObject *value, ZNDStr *err);
id KelPy_IdForObjectOrError(PyObject *value);

/* As KelPy_IdForObject, else a new ZNPyObject proxy for the value. */
id KelPy_IdOrProxyForObject(PyObject *value, ZNDStr *err);
void KelPy_ForgetWrapper(PyObject *wrapper);
void KelPy_ForgetProxy(id proxy);

/* The core's deallocation observer: any thread, never takes the GIL. */
void KelPy_ObjectFreed(id object);

/* Enters value -> proxy in the Python table (the proxy's side of
   KelPy_IdOrProxyForObject). */
void KelPy_RegisterProxy(PyObject *value, id proxy);

/* ---- Proxies: Python values seen by Objective-C (KelPyProxy.mm) ---- */

/* The ZNPyObject class. */
Class KelPy_ProxyClass(void);

/* A new autoreleased proxy holding a reference to the value, or nil. */
id KelPy_NewProxy(PyObject *value);

/* The Python value a proxy stands for (borrowed), or NULL when `object` is no proxy. */
PyObject *KelPy_ProxyValue(id object);

/* ---- Object wrappers (KelPyObject*.mm) ---- */

/* Whether the value is one of the six wrapper types (exact types). */
int KelPyObject_Check(PyObject *value);

/* The reason a wrapper's id word is bad, or null when it is usable. */
const char *KelPyObject_BadReason(intptr_t idWord);

/* A new wrapper of `object`, or null: a Python error, or the text of the
   exception its retain raised in `err`. */
PyObject *KelPyObject_New(id object, ZNDStr *err);

/* Readies the six types (the attribute slots come from KelPyObject_FillAttributeSlots). */
int KelPyObject_ReadyTypes(void);
void KelPyObject_FillAttributeSlots(PyTypeObject *type);

/* Takes a parked wrapper (one without references, kept in the id table
   while its object lives) out of the parked ones: 1, or 0 when it is not
   parked.  With the GIL held. */
int KelPyObject_Unpark(PyObject *wrapper);

/* Makes an unparked wrapper of `object` a live one, as KelPyObject_New
   would: 1, or 0 with the text of the exception its retain raised in `err`
   (the wrapper parked again). */
int KelPyObject_Revive(PyObject *wrapper, id object, ZNDStr *err);

/* The id word of a wrapper, else KelPy_IdForObject with no message. */
id KelPyObject_Id(PyObject *value);
void KelPyObject_SetId(PyObject *wrapper, intptr_t idWord);

/* Appends the printed form of an id. */
void KelPyObject_Describe(id object, ZNDStr *out);
PyObject *KelPyObject_GetAttr(PyObject *self, PyObject *name);

/* The names __members__ lists and __dir__ answers: the method table's, __iv__, __xv__. */
PyObject *KelPyObject_Members(PyObject *self, PyObject *unused);

/* Whether the wrapper retains its id (an instance other than a pool or a Protocol). */
int KelPy_IsRetainedInstance(id object);

/* Orders two ids as the compare slot does (-1, 0, 1); never fails. */
int KelPyObject_CompareIds(id x, id y);

/* The generic method table of the wrappers (terminated). */
const PyMethodDef *KelPyObject_Methods(void);

/* Fills the protocol slots of the four Foundation wrapper types (others untouched). */
void KelPyFoundation_FillSlots(PyTypeObject *type);
void KelPyArray_FillSlots(PyTypeObject *type);
void KelPyString_FillSlots(PyTypeObject *type);
void KelPyDictionary_FillSlots(PyTypeObject *type);
void KelPyNumber_FillSlots(PyTypeObject *type);

/* ---- Class objects (KelPyClassObject.mm) ---- */

/* The class wrapper's call and its method table (before the type is readied). */
void KelPyClassObject_FillSlots(PyTypeObject *type);

ZN_END_DECLS

#endif
