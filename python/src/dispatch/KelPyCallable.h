// Python callables as methods (KelPyCallable.mm) and their dispatch
// (KelPyDispatch.mm).
#pragma once

#include "interp/KelPyPrivate.h"

#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/Bridge/ZNSend.h>

// How a callable takes its receiver and selector.
enum {
    KELPY_CALL_SELF_KEYWORD = 0x01, // the receiver as the keyword "self"
    KELPY_CALL_CMD_KEYWORD = 0x02,  // the selector as the keyword "_cmd"
    KELPY_CALL_CMD_SECOND = 0x04,   // the selector second, after the receiver
    KELPY_CALL_NO_SELF = 0x10,      // no receiver positionally (bound built-in, class)
    KELPY_CALL_NAMES = 0x20,        // argument names from the parameter names
};

extern "C" {

// The callable to call (new reference) for the receiver value (or null),
// its Objective-C argument count (-1: any) and flags; the parameter names
// appended to `names` (each followed by a blank) when given.  Null for an
// object that is no function, built-in, class or instance with __call__.
PyObject *KelPy_CallableInfo(PyObject *receiver, PyObject *callable, ZNDStr *names, int *count,
                             int *flags);
// Appends the pending Python error's text and clears it.
void KelPy_AppendPythonError(ZNDStr *err);
// The object, or a method's function (new reference); null with "python
// object \"...\" is not callable" in `err`.
PyObject *KelPy_UnwrapCallable(PyObject *object, ZNDStr *err);
// Appends the selector of a method name; 0, 3 for a name that is no
// method, 1 with a Python error set.
int KelPy_SelectorForMethodName(const char *name, int count, ZNDStr *selector);
// Selector ("+sel"/"-sel" from a declaration, else the bare name),
// signature and argument names of a callable: 0 declared, 4 derived, 3 not
// a method, 1 error (message in `err`).
int KelPy_MethodPrototype(PyObject *callable, int count, const char *prototype, ZNDStr *selector,
                          const char **signature, ZNDStr *names, ZNDStr *err);

// A method handle: the callable and what its calls need, shared by the
// method record and the calls running it.
struct KelPyMethodHandle;
// A new handle for the callable (its reference is taken over).
KelPyMethodHandle *KelPy_NewMethodHandle(PyObject *callable);
// Drops a handle nobody adopted, or a reference Take gave.
void KelPy_DropMethodHandle(KelPyMethodHandle *handle);
// A record's handle with one more reference (null stays null).
KelPyMethodHandle *KelPy_TakeMethodHandle(void *handle);
// Whether the handle's record still holds it.
int KelPy_MethodHandleBound(KelPyMethodHandle *handle);
// Whether the callable takes the selector.
int KelPy_MethodHandleTakesCmd(KelPyMethodHandle *handle);
// The callable of a method record's handle (borrowed), or null.
PyObject *KelPy_HandleCallable(void *handle);

// A send from Python to a method a Python callable implements, run without
// the runtime (KelPyDirect.mm): 0 with *outResult, or 1 with a Python error
// pending or a message in `err`; -1 when the core's road takes the send.
int KelPy_DirectSend(id receiver, Class cls, SEL selector, int index, int count, void **values,
                     ZNDStr *err, unsigned long resultFlags, PyObject **outResult);

// The dispatch's call of a method body.
int KelPy_CallPythonMethod(void *unused, void *handle, ZNDStr *err, int count, void **slots,
                           void **resultSlot);
}

ZN_BEGIN_DECLS

/* ---- Python methods (KelPyDispatch.mm) ---- */

/* Drops the Python result the record keeps of its thread's last call of a
   Python method, at the thread's end. */
void KelPy_DropMethodResult(ZNThreadState *record);

/* Fills the language table's method slots, the dispatch and the autoload hook. */
void KelPy_InitMethodSupport(void);

ZN_END_DECLS
