// Message sending from Python: selector names from attribute names, the
// send through the core's fast path, msg_send and its super and ex forms,
// and the trace of each send.
#include "dispatch/KelPyCallable.h"
#include "convert/KelPyConvertPrivate.h"
#include "send/KelPySend.h"
#include "objects/KelPyObjects.h"

#import <Foundation/Foundation.h>

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNMaps.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/Bridge/ZNSend.h>
#include <KelCore/Bridge/ZNSendSuper.h>
#include <KelCore/Bridge/ZNSendTrace.h>

#include <KelCore/KelCore.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kSelectorLimit = 499;

int &sCallDepth = KelPy_CallDepth;

// A value of the trace as str() gives it.
void traceValue(ZNDStr *line, void *value, void *) {
    ZNDStrHolder text;
    if (KelPy_AppendStr(text.get(), static_cast<PyObject *>(value), 0) < 0)
        ZNDStr_Append(line, "<?>", -1);
    else
        ZNDStr_Append(line, text.c_str(), -1);
}

const ZNTraceLayout kTraceLayout = {' ', 2, "[", "]\n", nullptr};

void traceSend(id receiver, Class cls, SEL sel, PyObject *const *items, Py_ssize_t n) {
    ZNDStrHolder head;
    if (PyObject *bound = receiver ? KelPy_LookupId(receiver) : nullptr)
        traceValue(head.get(), bound, nullptr);
    else
        ZNDStr_Appendf(head.get(), "<%s: 0x%lx>", receiver ? object_getClassName(receiver) : "Nil",
                       (unsigned long)receiver);
    ZNDStr_Append(head.get(), " ", 1);
    if (cls)
        ZNDStr_VAppend(head.get(), class_isMetaClass(cls) ? "#" : "", class_getName(cls),
                       "::", (char *)nullptr);
    ZNSend_TraceSend(&kTraceLayout, sCallDepth, head.c_str(), sel_getName(sel), (int)n,
                     reinterpret_cast<void *const *>(items), traceValue, nullptr);
}

void traceResult(PyObject *result, ZNDStr *err, id exception) {
    ZNDStrHolder text;
    if (result)
        traceValue(text.get(), result, nullptr);
    else if (exception)
        KelPy_AppendExceptionText(text.get(), exception);
    else
        ZNDStr_Append(text.get(),
                      err->length ? err->string : (PyErr_Occurred() ? "(Python error)" : ""), -1);
    ZNSend_TraceResult(&kTraceLayout, sCallDepth, !result, -1, text.c_str(), nullptr);
}

void releasePool(id pool) {
    if (!pool)
        return;
    if (id raised = ZNGuard([&] { [pool release]; }))
        KelPy_LogWarning("exception while releasing a send's pool: %s",
                         KelPy_DebugDescriptionOfId(raised));
}

// The plain send of a method found in the core's cache, inside the pool
// the core's rule gives it.
__attribute__((always_inline)) inline int cachedSend(id receiver, ZNSendCacheEntry *entry,
                                                     ZNMethodDesc *desc, int count, void **values,
                                                     ZNDStr *err, PyObject **result, id *exception,
                                                     unsigned long resultFlags) {
    ZNSendPool pool;
    ZNSend_PoolBeginMarked(&pool, receiver, entry);
    int failed = ZNSend_CallEntry(err, KelPy_Lang, entry, receiver, desc, count, values, result,
                                  exception, KELPY_CONV_SEND_ARGUMENT, resultFlags);
    if (*exception)
        [*exception retain];
    releasePool(ZNSend_PoolEnd(&pool, failed));
    return failed;
}

// The core send of one message; the result, or null with `err` or
// *outException (retained, for the caller to release) set.  The
// exception never goes to an outer pool: a script's lasting pool is not
// emptied while it runs.
__attribute__((always_inline)) inline PyObject *coreSend(id receiver, Class cls, SEL sel, int index,
                                                         int count, void **values, ZNDStr *err,
                                                         id *outException,
                                                         unsigned long resultFlags) {
    PyObject *result = nullptr;
    ZNMethodDesc compiled;
    ZNSendCacheEntry *entry = nullptr;
    id exception = nil;
    int failed;
    bool plain = !cls && !index;
    // A compiled method the core's cache knows needs no look-up; a Python
    // method may run without the runtime.
    if (plain && ZNSend_CachedMethod(receiver, sel, 1, &compiled, &entry)) {
        failed = cachedSend(receiver, entry, &compiled, count, values, err, &result, &exception,
                            resultFlags);
    } else if (int direct = KelPy_DirectSend(receiver, cls, sel, index, count, values, err,
                                             resultFlags, &result);
               direct >= 0) {
        return direct ? nullptr : result;
    } else if (plain) {
        ZNMethodDesc *desc = ZNSend_FindCached(receiver, sel, &compiled, &entry, err);
        if (!desc)
            return nullptr;
        failed =
            cachedSend(receiver, entry, desc, count, values, err, &result, &exception, resultFlags);
    } else {
        ZNSendPool pool;
        failed = ZNSend_CallSuper(err, KelPy_Lang, receiver, cls, sel, index, &pool, count, values,
                                  &result, &exception, KELPY_CONV_SEND_ARGUMENT, resultFlags);
        if (exception)
            [exception retain];
        releasePool(ZNSend_PoolEnd(&pool, failed));
    }
    if (failed) {
        Py_XDECREF(result);
        *outException = exception;
        return nullptr;
    }
    if (exception)
        [exception release];
    if (!result && !PyErr_Occurred()) {
        Py_INCREF(Py_None);
        result = Py_None;
    }
    return result;
}

} // namespace

extern "C" void KelPy_LoadSelectorMap(void) {
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    ZNSelMap_SetEnumerators(KelPy_Lang, KelPyOpt_SelectorMap ? YES : NO);
    if (const char *framework = ZNKelSys_FrameworkPath("KelCore")) {
        std::string path = std::string(framework) + "/Resources/KelCore.selmap";
        ZNSelMap_LoadFile(path.c_str(), nullptr);
    }
    PyErr_Clear();
}

extern "C" int KelPy_MapSelectorName(id receiver, Class, const char *name, ZNDStr *out, int count) {
    size_t start = out->length;
    const char *p = name;
    while (*p == '_')
        ZNDStr_Append(out, p++, 1);
    int underscores = 0, colons = 0;
    for (; *p; p++) {
        if (*p == '_') {
            underscores++;
            ZNDStr_Append(out, ":", 1);
        } else {
            if (*p == ':')
                colons++;
            ZNDStr_Append(out, p, 1);
        }
    }
    size_t length = out->length - start;
    if (colons == 0 && length > 0) {
        int wanted = underscores + 2;
        bool endsWithColon = out->string[out->length - 1] == ':';
        if (count > wanted || (underscores > 0 && !endsWithColon)) {
            if (underscores > 0 || !KelPyOpt_SelectorMap)
                KelPy_LogWarning("missing colon (i.e., '_') at the end of selector name \"%s\"",
                                 out->string + start);
            int appended = 0;
            do {
                ZNDStr_Append(out, ":", 1);
                appended++;
            } while (wanted + appended < count);
        }
        if (KelPyOpt_SelectorMap && underscores == 0) {
            SEL mapped = ZNSel_ForScriptName(receiver, nullptr, out->string + start, name,
                                             count < 0 ? -1 : count - 2);
            if (mapped) {
                ZNDStr_SetLength(out, (int)start);
                ZNDStr_Append(out, sel_getName(mapped), -1);
            }
        }
    }
    if (out->length - start > kSelectorLimit) {
        ZNDStr_SetLength(out, (int)start);
        return -1;
    }
    return 0;
}

extern "C" SEL KelPy_SelectorForName(PyObject *object, const char *name, int argCount) {
    id receiver = nil;
    if (object) {
        receiver = KelPy_IdForObjectOrError(object);
        if (receiver == ZNID_FAILED)
            return nullptr;
    }
    ZNDStrHolder selector;
    if (KelPy_MapSelectorName(receiver, receiver ? object_getClass(receiver) : Nil, name,
                              selector.get(), argCount < 0 ? -1 : argCount + 2) < 0) {
        PyErr_Format(KelPyError, "selector name is too long (at most %d bytes)",
                     (int)kSelectorLimit);
        return nullptr;
    }
    if (!*selector.c_str()) {
        KelPy_RaiseError("empty selector name");
        return nullptr;
    }
    return sel_registerName(selector.c_str());
}

int KelPy_CallDepth = 0;

extern "C" PyObject *KelPy_SendMessage(id receiver, Class cls, SEL sel, int index, PyObject *args,
                                       Py_ssize_t first, ZNDStr *err, id *outException, int raw) {
    Py_ssize_t n = PyTuple_GET_SIZE(args) - first;
    return KelPy_SendItems(receiver, cls, sel, index, &PyTuple_GET_ITEM(args, 0) + first,
                           n < 0 ? 0 : n, err, outException, raw);
}

extern "C" PyObject *KelPy_SendItems(id receiver, Class cls, SEL sel, int index,
                                     PyObject *const *items, Py_ssize_t n, ZNDStr *err,
                                     id *outException, int raw) {
    ZNAssert(!index || ZNThread_SuperDepth(ZNThread_State()) == 0);
    *outException = nil;
    if (ZNOpt_Trace)
        traceSend(receiver, cls, sel, items, n);
    sCallDepth++;
    PyObject *result;
    if (!receiver) {
        result = KelPy_ValueFromId(nil, err);
    } else {
        int count = (int)n + 2;
        void *inlineValues[16];
        std::vector<void *> heap;
        void **values = inlineValues;
        if (count > 16) {
            heap.resize((size_t)count);
            values = heap.data();
        }
        values[0] = nullptr;
        values[1] = nullptr;
        for (Py_ssize_t k = 0; k < n; k++)
            values[k + 2] = items[k];
        // Only a send that may convert a str into an argument needs the
        // text cache's count of running sends.
        bool texts = false;
        for (Py_ssize_t k = 0; k < n && !texts; k++)
            texts =
                PyUnicode_CheckExact(items[k]) || PyTuple_Check(items[k]) || PyList_Check(items[k]);
        void *begun = texts ? KelPyText_SendBegin() : nullptr;
        result = coreSend(receiver, cls, sel, index, count, values, err, outException,
                          raw ? ZNCONV_FETCH_OBJECT_WRAPPED : 0);
        if (begun)
            KelPyText_SendEnd(begun);
    }
    sCallDepth--;
    if (ZNOpt_Trace)
        traceResult(result, err, *outException);
    return result;
}

extern "C" PyObject *KelPy_RaiseSendFailure(ZNDStr *err, id exception) {
    if (exception) {
        // What the conversion autoreleases goes with the exception.
        KelPyLocalPool pool;
        KelPy_ErrorFromException(exception);
        [exception release];
    } else if (!PyErr_Occurred() || err->length) {
        KelPy_RaiseErrorStr(err);
    }
    return nullptr;
}

// o.msg_send(sel, args...), o.msg_send_super(clazz, sel, args...),
// o.msg_send_ex(clazz, exidx, sel, args...) and their raw forms; the counts
// and the class are checked by the caller.
extern "C" PyObject *KelPy_SendEntry(PyObject *self, PyObject *args, const char *entry) {
    bool raw = strstr(entry, "__RAW__") != nullptr;
    int fixed = strncmp(entry, "msg_send_super", 14) == 0 ? 2
                : strncmp(entry, "msg_send_ex", 11) == 0  ? 3
                                                          : 1;
    id receiver = KelPy_IdForObjectOrError(self);
    if (receiver == ZNID_FAILED)
        return nullptr;
    Class cls = Nil;
    int index = 0;
    if (fixed >= 2) {
        id classObject = KelPy_IdForObjectOrError(PyTuple_GET_ITEM(args, 0));
        if (classObject == ZNID_FAILED)
            return nullptr;
        cls = (Class)classObject;
        ZNDStrHolder complaint;
        if (ZNSend_CheckSuperTarget(receiver, &cls, ZNSUPER_WORDS_CLASS | ZNSUPER_META_START,
                                    complaint.get())) {
            KelPy_RaiseErrorStr(complaint.get());
            return nullptr;
        }
    }
    if (fixed == 3) {
        long exidx = PyLong_AsLong(PyTuple_GET_ITEM(args, 1));
        if (exidx == -1 && PyErr_Occurred())
            return nullptr;
        if (exidx > INT_MAX || exidx < -INT_MAX) {
            PyErr_SetString(PyExc_ValueError, "exidx out of range");
            return nullptr;
        }
        index = (int)-exidx;
    }
    ZNDStrHolder err;
    SEL sel = nullptr;
    if (ZNCValue_Store(err.get(), KelPy_Lang, PyTuple_GET_ITEM(args, fixed - 1), &sel, ":", 0)) {
        ZNDStrHolder text;
        ZNDStr_VAppend(text.get(), "invalid selector: ", err.c_str(), nullptr);
        KelPy_RaiseErrorStr(text.get());
        return nullptr;
    }
    if (!sel) {
        KelPy_RaiseError("invalid selector: NULL selector");
        return nullptr;
    }
    if (strlen(sel_getName(sel)) > kSelectorLimit) {
        PyErr_Format(KelPyError, "selector name is too long (at most %d bytes)",
                     (int)kSelectorLimit);
        return nullptr;
    }
    id exception = nil;
    PyObject *result =
        KelPy_SendMessage(receiver, cls, sel, index, args, fixed, err.get(), &exception, raw);
    return result ? result : KelPy_RaiseSendFailure(err.get(), exception);
}
