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
#include <KelCore/Bridge/ZNDirectCache.h>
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

// The cached method of a plain send, its handle with a reference for the caller.
KelPyMethodHandle *cached(id receiver, SEL selector, ZNMethodDesc *desc, Class *owner) {
    const ZNDirectEntry *entry = ZNDirect_Find(&sDirectKind, receiver, selector);
    if (!entry)
        return nullptr;
    *desc = entry->desc;
    *owner = entry->owner;
    return KelPy_TakeMethodHandle(entry->body);
}

// The method of the send and its record's Python handle (a reference for
// the caller), or null when the send is no Python method's; *notImplemented
// for a Python record without a callable.
KelPyMethodHandle *lookUp(id receiver, Class *cls, SEL selector, int *index, ZNMethodDesc *desc,
                          ZNMethodRecord **record, bool *found, bool *notImplemented) {
    *record = nullptr;
    *found = false;
    *notImplemented = false;
    // A method the class lacks is forwarded, which may run scripts: never
    // under the lock, and it has no record anyway.
    if (!class_respondsToSelector(*cls ? *cls : object_getClass(receiver), selector))
        return nullptr;
    ZNDStrHolder ignored;
    KelPyMethodHandle *handle = nullptr;
    ZNMethodLockGuard guard;
    if (!ZNSend_FindMethod(receiver, cls, selector, index, desc, record, ignored.get()))
        return nullptr;
    *found = true;
    if (!*record || desc->synthesized || ZNMethod_RecordLang(*record) != KelPy_Lang)
        return nullptr;
    // Only where the runtime would run it: a compiled method that replaced
    // it in its list goes through the runtime.
    ZNMethodRecord *closureRecord = nullptr;
    if (!ZNClosure_Info(desc->imp, nullptr, nullptr, &closureRecord) || closureRecord != *record)
        return nullptr;
    handle = KelPy_TakeMethodHandle((*record)->handle);
    *notImplemented = !handle;
    return handle;
}

// Whether the signature has a type for each of the send's `count` values.
bool signatureFits(const char *types, int count) {
    if (!types || !*types)
        return false;
    const char *type = ZNType_SkipWithOffset(types);
    int n = 0;
    for (; type && *type; type = ZNType_SkipWithOffset(type))
        n++;
    return n == count;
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
        cells[k] = KelPyOpt_CoerceArgs ? coerce(err, value, type, 0) : Py_NewRef(value);
        if (!cells[k]) {
            ZNDStr_Appendf(err, "\n  (while coercing argument #%d for ", k);
            ZNMethod_AppendName(err, owner, selector);
            ZNDStr_Append(err, ")", 1);
            failed = true;
        }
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
    ZNThreadState *thread = ZNThread_State();
    ZNMethodDesc desc;
    Class owner = cls;
    int depth = index;
    bool plain = !cls && !index;
    KelPyMethodHandle *handle = nullptr;
    // The Python methods this thread ran before need no look-up.
    if (plain)
        handle = cached(receiver, selector, &desc, &owner);
    if (!handle) {
        bool found = false, notImplemented = false;
        ZNMethodRecord *record = nullptr;
        handle =
            lookUp(receiver, &owner, selector, &depth, &desc, &record, &found, &notImplemented);
        // Kept as looked up with its record: the next send of a compiled
        // method is known to need no look-up.
        if (plain && found && !handle)
            ZNSend_CacheMethod(receiver, selector, &desc, 1, record);
        if (notImplemented) {
            ZNDStr_Appendf(err, "%s method ", KelPy_Lang->name);
            ZNMethod_AppendName(err, owner, selector);
            ZNDStr_Append(err, " is not implemented", -1);
            return 1;
        }
        if (!handle)
            return -1;
        if (plain) {
            if (ZNSend_CurrentImp(receiver, selector) != desc.imp) {
                KelPy_DropMethodHandle(handle);
                return -1;
            }
            ZNDirect_Store(&sDirectKind, receiver, selector, &desc, owner, 0, handle);
        }
    }
    // The dispatch of a plain or super send starts at the newest list.
    if (!index)
        depth = 0;
    int rc = -1;
    if (signatureFits(desc.types, count))
        rc = run(thread, receiver, owner, depth, selector, handle, &desc, count, values, err,
                 resultFlags, outResult);
    KelPy_DropMethodHandle(handle);
    return rc;
}
