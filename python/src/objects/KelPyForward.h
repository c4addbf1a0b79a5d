// Python objects as receivers of Objective-C messages: the forwarding of
// ZNPyObject to the Python methods (ZNPyObjectForward.mm).
#ifndef KELPY_KELPYFORWARD_H
#define KELPY_KELPYFORWARD_H

#include "interp/KelPyInterpPrivate.h"

#ifdef __OBJC__
@class NSInvocation;
@class NSMethodSignature;
#endif

// Performs the invocation on the callable (its reference taken over); the
// GIL is given back before anything is raised.
void KelPy_ForwardInvocation(KelPyGILGuard &gil, PyObject *callable, NSInvocation *invocation,
                             int count);

ZN_BEGIN_DECLS

// Forwarding: the Python method of a selector and its signature.
PyObject *KelPy_PythonMethodForSelector(PyObject *object, SEL selector, int *count, int *flags);
NSMethodSignature *KelPy_SignatureForCallable(PyObject *callable, int count);
/* Drops the Python result the record keeps of its thread's last forwarded
   message, at the thread's end. */
void KelPy_DropForwardResult(ZNThreadState *record);

ZN_END_DECLS

#endif
