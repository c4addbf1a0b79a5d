// Sends from Python to methods that Python callables implement: the
// callable runs at once, with the method frame, the coercions and the
// errors of a call through the runtime, but without leaving Python.  Each
// thread keeps the methods its plain sends ran so, each valid only while
// the runtime still dispatches the send to that method's implementation
// and the method's record still holds the callable.
#include "dispatch/KelPyCallable.h"
#include "convert/KelPyConvertPrivate.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <cstdint>
#include <string>
#include <vector>

#include <KelCore/ZNClass.h>
#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/Bridge/ZNDirectSend.h>
#include <KelCore/Bridge/ZNDispatch.h>
#include <KelCore/ZNException.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/Bridge/ZNMethodContext.h>
#include <KelCore/Bridge/ZNSend.h>
#include <KelCore/Bridge/ZNThread.h>
#include <KelCore/ZNType.h>

namespace {

void keepHandle(void *body) { KelPy_TakeMethodHandle(body); }
void dropHandle(void *body) { KelPy_DropMethodHandle(static_cast<KelPyMethodHandle *>(body)); }
int handleAlive(void *body) {
    return KelPy_MethodHandleBound(static_cast<KelPyMethodHandle *>(body));
}

const ZNDirectKind sDirectKind = {keepHandle, dropHandle, handleAlive, dropHandle};

// A record's Python handle, a reference for the caller.
int takeHandle(ZNMethodRecord *record, void *, void **outBody) {
    *outBody = KelPy_TakeMethodHandle(record->handle);
    return 0;
}

PyObject *coerce(ZNDStr *err, PyObject *value, const char *type, unsigned long flags) {
    PyObject *coerced = nullptr;
    if (ZNCValue_Coerce(err, KelPy_Lang, value, &coerced, type, flags)) {
        Py_XDECREF(coerced);
        return nullptr;
    }
    return coerced ? coerced : Py_NewRef(Py_None);
}

// A result the return type refuses fails as the runtime's dispatch fails
// it: a conversion exception, whose Python error is left pending.
void raiseBadResult(ZNDStr *err, id receiver, SEL selector, const char *returnType) {
    std::string reason = ZNDStr_String(err);
    ZNDStr_SetLength(err, 0);
    ZNDStrHolder ctype;
    ZNType_ToCText(KelPy_Lang, returnType, ctype.get());
    // Named as a send through the runtime names it: by the receiver's shown class.
    Class cls = object_getClass(receiver);
    ZNDStrHolder method;
    ZNDStr_Appendf(method.get(), "%s[%s %s]", class_isMetaClass(cls) ? "+" : "-",
                   ZNClass_ShownName(cls), selector ? sel_getName(selector) : "");
    NSString *text = [NSString stringWithFormat:@"bad return value from %s for type \"%s\": %s",
                                                method.c_str(), ctype.c_str(), reason.c_str()];
    KelPy_ErrorFromException([NSException exceptionWithName:ZNTypeConversionException
                                                     reason:text
                                                   userInfo:nil]);
}

// Runs the callable as the runtime's dispatch would; the handle's reference is the caller's.
int run(ZNThreadState *thread, id receiver, Class owner, int depth, SEL selector,
        KelPyMethodHandle *handle, const ZNMethodDesc *desc, int count, void **values, ZNDStr *err,
        unsigned long resultFlags, PyObject **outResult) {
    // A direct call nests on the C stack as a call through the runtime does.
    if (ZNMethod_StackExhausted(thread, err))
        return 1;
    PyObject *inline_[12];
    std::vector<PyObject *> heap;
    PyObject **cells = inline_;
    if (count > 12) {
        heap.resize((size_t)count);
        cells = heap.data();
    }
    void *inlineSlots[12];
    std::vector<void *> heapSlots;
    void **slots = inlineSlots;
    if (count > 12) {
        heapSlots.resize((size_t)count);
        slots = heapSlots.data();
    }
    cells[0] = KelPy_ValueFromId(receiver, err);
    if (!cells[0])
        return 1;
    cells[1] = KelPy_MethodHandleTakesCmd(handle) ? PyUnicode_FromString(sel_getName(selector))
                                                  : Py_NewRef(Py_None);
    int made = 2;
    const char *type =
        ZNType_SkipWithOffset(ZNType_SkipWithOffset(ZNType_SkipWithOffset(desc->types)));
    bool failed = !cells[1];
    for (int k = 2; !failed && k < count; k++, made++) {
        PyObject *value = static_cast<PyObject *>(values[k]);
        cells[k] = nullptr;
        if (!KelPyOpt_CoerceArgs)
            cells[k] = Py_NewRef(value);
        else if (ZNDirect_CoerceArgument(err, KelPy_Lang, value, (void **)&cells[k], type, k, owner,
                                         selector))
            Py_CLEAR(cells[k]);
        else if (!cells[k])
            cells[k] = Py_NewRef(Py_None);
        failed = !cells[k];
        type = ZNType_SkipWithOffset(type);
    }
    if (failed) {
        for (int k = 0; k < made; k++)
            Py_XDECREF(cells[k]);
        return 1;
    }
    for (int k = 0; k < count; k++)
        slots[k] = &cells[k];
    void *result = nullptr;
    int rc;
    {
        ZNMethodContext context(thread, receiver, owner, depth);
        rc = KelPy_CallPythonMethod(nullptr, handle, err, count, slots, &result);
    }
    if (rc) {
        // The Python error itself is the failure.
        ZNDStr_SetLength(err, 0);
        return 1;
    }
    auto *value = static_cast<PyObject *>(result);
    const char *returnType = ZNType_SkipQualifiers(desc->types);
    if (*returnType == 'v') {
        Py_DECREF(value);
        *outResult = Py_NewRef(Py_None);
        return 0;
    }
    if (!KelPyOpt_CoerceArgs) {
        *outResult = value;
        return 0;
    }
    *outResult = coerce(err, value, desc->types, resultFlags);
    Py_DECREF(value);
    if (!*outResult)
        raiseBadResult(err, receiver, selector, desc->types);
    return *outResult ? 0 : 1;
}

} // namespace

extern "C" int KelPy_DirectSend(id receiver, Class cls, SEL selector, int index, int count,
                                void **values, ZNDStr *err, unsigned long resultFlags,
                                PyObject **outResult) {
    if (!KelPyOpt_DirectInvoke || !receiver)
        return -1;
    ZNDirectMethod method;
    if (int found = ZNDirect_FindMethod(&sDirectKind, KelPy_Lang, takeHandle, nullptr, receiver,
                                        cls, index, selector, &method, err))
        return found;
    auto *handle = static_cast<KelPyMethodHandle *>(method.body);
    // The dispatch of a plain or super send starts at the newest list.
    int rc = -1;
    if (ZNDirect_SignatureFits(method.desc.types, count))
        rc = run(ZNThread_State(), receiver, method.owner, index ? method.depth : 0, selector,
                 handle, &method.desc, count, values, err, resultFlags, outResult);
    KelPy_DropMethodHandle(handle);
    return rc;
}
