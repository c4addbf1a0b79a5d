// Incoming calls of Python methods: the bridge's steps of the core's
// dispatch (the handle, the GIL, the call, its error), the method slots of
// the language table, method bodies compiled from declarations, warnings
// and the class autoload hook.
#include "dispatch/KelPyCallable.h"
#include "interp/KelPyInterpPrivate.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <KelCore/ZNClass.h>
#include <KelCore/Bridge/ZNDispatch.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLoad.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/Bridge/ZNThread.h>

@interface NSObject (KelPyInterpMethods)
- (id)_interactor;
- (void)printOut:(NSString *)text;
@end

struct KelPyMethodHandle {
    std::atomic<long> refs{1};
    PyObject *callable = nullptr; // what the script gave
    PyObject *function = nullptr; // what a call runs (a built-in is bound per call)
    int flags = 0;
    int count = -1;
    std::atomic<bool> unbound{false}; // its record gave it up
    std::string shown;                // the callable's repr, for listings made without the GIL
};

namespace {

// The core releases a record's handle under its method lock: the last
// reference may not wait for the GIL there.
void unref(KelPyMethodHandle *handle) {
    if (!handle || handle->refs.fetch_sub(1) != 1)
        return;
    KelPy_DecRefLater(handle->function);
    KelPy_DecRefLater(handle->callable);
    delete handle;
}

// The Python result of each thread's last method call: characters a result
// conversion took from it stay valid until the thread's next call.
void dropResult(ZNThreadState *, void *value) {
    KelPy_DecRefFromObjC(static_cast<PyObject *>(value));
}

int resultSlot() {
    static const int slot = ZNThread_NewSlot(dropResult);
    return slot;
}

} // namespace

extern "C" void KelPy_DropMethodResult(ZNThreadState *record) {
    auto *result = static_cast<PyObject *>(ZNThread_SlotValue(record, resultSlot()));
    ZNThread_SetSlotValue(record, resultSlot(), nullptr);
    KelPy_DecRefFromObjC(result);
}

namespace {

// The words of one call; kHeld is the thread state that took the GIL.
enum { kHandle, kGIL, kHeld, kPool };

// In kGIL: the GIL was taken back with the state a send gave up.
const intptr_t kFromSend = -1;

// The GIL for a call.  Called from the method of a send that gave the GIL
// up, the call takes it back with the state the send gave up, which the
// Python code below holds for as long as that send runs (so no nested
// Ensure and Release can end it).  Only while nobody holds the GIL: code
// of the method that took it meanwhile (as a callback of Python's may)
// holds it, and Python's own counting serves.
void takeGIL(ZNIncomingCall *call) {
    PyThreadState *gaveUp = KelPy_SendGaveUp;
    if (gaveUp && !_PyThreadState_UncheckedGet()) {
        KelPy_SendGaveUp = nullptr;
        PyEval_RestoreThread(gaveUp);
        call->words[kGIL] = reinterpret_cast<void *>(kFromSend);
        call->words[kHeld] = gaveUp;
        return;
    }
    call->words[kGIL] = reinterpret_cast<void *>(static_cast<intptr_t>(PyGILState_Ensure()));
    call->words[kHeld] = PyThreadState_Get();
}

void giveGILBack(ZNIncomingCall *call) {
    if (reinterpret_cast<intptr_t>(call->words[kGIL]) == kFromSend) {
        PyEval_SaveThread();
        KelPy_SendGaveUp = static_cast<PyThreadState *>(call->words[kHeld]);
        return;
    }
    PyGILState_Release(
        static_cast<PyGILState_STATE>(reinterpret_cast<intptr_t>(call->words[kGIL])));
}

KelPyMethodHandle *handleOf(ZNIncomingCall *call) {
    return static_cast<KelPyMethodHandle *>(call->words[kHandle]);
}

int takeHandle(ZNIncomingCall *call, void *handle) {
    auto *h = static_cast<KelPyMethodHandle *>(handle);
    h->refs.fetch_add(1);
    call->words[kHandle] = h;
    return 0;
}

int prepareCall(ZNIncomingCall *call) {
    if (KelPy_PythonFinalized() || !Py_IsInitialized()) {
        ZNDStr_Append(call->err, "Python is not running", -1);
        return 1;
    }
    // Its end drops the result this call keeps.
    KelPy_WatchThreadEnd();
    takeGIL(call);
    // A thread that never ran Python (an NSThread started on a Python
    // method) may have no pool: the call brings one, gone when it returns;
    // a call that raises leaves it to the thread, as the exception may
    // live in it.  A thread that has entered the bridge knows where its
    // current pool is kept (as its sends do): while one is there, the
    // slower checks have nothing to add.
    void *const *word = KelPy_ThreadPoolWord;
    if (!(word && *word) && !KelPy_HasLastingPool(call->thread) && !ZNThread_CurrentPool())
        call->words[kPool] = [ZNNSAutoreleasePoolClass new];
    KelPyMethodHandle *handle = handleOf(call);
    call->body = handle;
    // A selector nobody takes needs no value.
    if (!(handle->flags & (KELPY_CALL_CMD_KEYWORD | KELPY_CALL_CMD_SECOND)))
        call->cmd = Py_NewRef(Py_None);
    return 0;
}

PyObject *takeValue(void **slots, int k) {
    PyObject **slot = static_cast<PyObject **>(slots[k]);
    PyObject *value = *slot;
    *slot = nullptr;
    return value ? value : Py_NewRef(Py_None);
}

id exceptionOf(ZNIncomingCall *call, id name) {
    if (!call->words[kHeld] || !PyErr_Occurred())
        return nil;
    (void)name;
    return KelPy_ExceptionFromError();
}

void releaseCall(ZNIncomingCall *call, int failed) {
    KelPyMethodHandle *handle = handleOf(call);
    // Python ends a thread that waits for the GIL while it finalizes
    // (pthread_exit, whose unwind runs this step): the thread holds no GIL
    // then, and Python's objects are left to the exiting process.
    if (call->words[kHeld] && _PyThreadState_UncheckedGet() != call->words[kHeld]) {
        call->words[kHeld] = nullptr;
        call->result = nullptr;
        call->values = nullptr;
        return;
    }
    if (call->words[kHeld]) {
        for (int k = 0; call->values && k < call->count; k++)
            Py_XDECREF(static_cast<PyObject *>(call->values[k]));
        if (!call->values) {
            Py_XDECREF(static_cast<PyObject *>(call->self));
            Py_XDECREF(static_cast<PyObject *>(call->cmd));
        }
        PyObject *result = static_cast<PyObject *>(call->result);
        if (failed) {
            Py_XDECREF(result);
            PyErr_Clear();
        } else {
            ZNThreadState *record = call->thread;
            PyObject *previous = static_cast<PyObject *>(ZNThread_SlotValue(record, resultSlot()));
            ZNThread_SetSlotValue(record, resultSlot(), result);
            Py_XDECREF(previous);
        }
        call->result = nullptr;
        unref(handle);
        if (!failed && call->words[kPool])
            [static_cast<NSAutoreleasePool *>(call->words[kPool]) release];
        giveGILBack(call);
        return;
    }
    unref(handle);
}

const ZNDispatchTable sDispatch = {ZNDISPATCH_HEADER,      takeHandle,  prepareCall,
                                   KelPy_CallPythonMethod, exceptionOf, releaseCall};

void *retainHandle(void *handle) { return handle; }
void releaseHandle(void *handle) {
    auto *h = static_cast<KelPyMethodHandle *>(handle);
    if (h)
        h->unbound.store(true, std::memory_order_release);
    unref(h);
}

int decompileHandle(void *handle, ZNDStr *out) {
    ZNMethodRecord *record = ZNMethod_ForHandle(handle);
    if (record && record->doc && *record->doc) {
        ZNDStr_Append(out, record->doc, -1);
        return 0;
    }
    // Called under the core's method lock: no wait for the GIL here.
    ZNDStr_Append(out, "# ", 2);
    ZNDStr_Append(out, static_cast<KelPyMethodHandle *>(handle)->shown.c_str(), -1);
    return 0;
}

} // namespace

extern "C" int KelPy_CallPythonMethod(void *, void *body, ZNDStr *err, int count, void **slots,
                                      void **resultSlot) {
    auto *handle = static_cast<KelPyMethodHandle *>(body);
    PyObject *self = takeValue(slots, 0);
    PyObject *cmd = takeValue(slots, 1);
    int flags = handle->flags;
    PyObject *function = handle->function;
    PyObject *bound = nullptr;
    if (!function) {
        int n = 0;
        bound = KelPy_CallableInfo(self, handle->callable, nullptr, &n, &flags);
        function = bound;
    }
    PyObject *inline_[12];
    std::vector<PyObject *> heap;
    PyObject **items = inline_ + 1; // room in front for a bound method's self
    if (count + 2 > 12) {
        heap.resize((size_t)count + 2);
        items = heap.data() + 1;
    }
    Py_ssize_t n = 0;
    if (!(flags & KELPY_CALL_NO_SELF))
        items[n++] = self;
    if (flags & KELPY_CALL_CMD_SECOND)
        items[n++] = cmd;
    for (int k = 2; k < count; k++)
        items[n++] = takeValue(slots, k);
    PyObject *keywords = nullptr;
    PyObject *result = nullptr;
    if (function) {
        if (flags & (KELPY_CALL_CMD_KEYWORD | KELPY_CALL_SELF_KEYWORD)) {
            keywords = PyDict_New();
            if (keywords && (flags & KELPY_CALL_CMD_KEYWORD))
                PyDict_SetItemString(keywords, "_cmd", cmd);
            if (keywords && (flags & KELPY_CALL_SELF_KEYWORD))
                PyDict_SetItemString(keywords, "self", self);
        }
        // Without keywords, the vector call itself: the dictionary form
        // goes through a step of its own first.
        size_t nargsf = (size_t)n | PY_VECTORCALL_ARGUMENTS_OFFSET;
        result = keywords ? PyObject_VectorcallDict(function, items, nargsf, keywords)
                          : PyObject_Vectorcall(function, items, nargsf, nullptr);
    } else {
        PyErr_SetString(PyExc_TypeError, "the method's callable cannot be called");
    }
    Py_XDECREF(keywords);
    for (int k = 2; k < count; k++)
        Py_DECREF(items[n - (count - k)]);
    Py_DECREF(self);
    Py_DECREF(cmd);
    Py_XDECREF(bound);
    if (!result) {
        ZNDStr_SetLength(err, 0);
        ZNDStr_Append(err, "[PYERROR]", -1);
        return 1;
    }
    *resultSlot = result;
    return 0;
}

extern "C" KelPyMethodHandle *KelPy_NewMethodHandle(PyObject *callable) {
    auto *handle = new KelPyMethodHandle;
    handle->callable = callable;
    int count = -1, flags = 0;
    PyObject *function = KelPy_CallableInfo(nullptr, callable, nullptr, &count, &flags);
    if (function && PyCFunction_Check(function)) {
        // Bound to each call's receiver.
        Py_DECREF(function);
        function = nullptr;
    }
    PyErr_Clear();
    handle->function = function;
    handle->flags = flags;
    handle->count = count;
    ZNDStrHolder shown;
    if (KelPy_AppendStr(shown.get(), callable, 0) < 0)
        ZNDStr_Append(shown.get(), "?", 1);
    handle->shown = shown.c_str();
    return handle;
}

extern "C" void KelPy_DropMethodHandle(KelPyMethodHandle *handle) { unref(handle); }

extern "C" KelPyMethodHandle *KelPy_TakeMethodHandle(void *handle) {
    auto *h = static_cast<KelPyMethodHandle *>(handle);
    if (h)
        h->refs.fetch_add(1);
    return h;
}

extern "C" int KelPy_MethodHandleBound(KelPyMethodHandle *handle) {
    return handle && !handle->unbound.load(std::memory_order_acquire);
}

extern "C" int KelPy_MethodHandleTakesCmd(KelPyMethodHandle *handle) {
    return (handle->flags & (KELPY_CALL_CMD_KEYWORD | KELPY_CALL_CMD_SECOND)) != 0;
}

extern "C" PyObject *KelPy_HandleCallable(void *handle) {
    return handle ? static_cast<KelPyMethodHandle *>(handle)->callable : nullptr;
}

namespace {

void *compileMethodSource(Class, SEL, const char *names, const char *, const char *body,
                          ZNDStr *err) {
    std::string source = "def __KelPy__lambda__(self,_cmd";
    std::string name;
    for (const char *p = names ? names : "";; p++) {
        if (*p && *p != ' ') {
            name += *p;
            continue;
        }
        if (!name.empty()) {
            // Written into the def line: only identifiers.
            if (!KelPy_IsIdentifier(name.c_str(), 0)) {
                ZNDStr_Appendf(err, "bad argument name \"%s\"", name.c_str());
                return nullptr;
            }
            source += "," + name;
            name.clear();
        }
        if (!*p)
            break;
    }
    source += "):";
    source += body ? body : "";
    KelPyGILGuard gil;
    PyObject *globals = KelPy_GetGlobals();
    PyObject *code =
        globals ? Py_CompileString(source.c_str(), "<define>", Py_file_input) : nullptr;
    PyObject *done = code ? PyEval_EvalCode(code, globals, globals) : nullptr;
    Py_XDECREF(code);
    if (!done) {
        if (PyErr_Occurred())
            KelPy_FormatError(err, nullptr);
        else
            ZNDStr_Append(err, "no globals to compile in", -1);
        return nullptr;
    }
    Py_DECREF(done);
    PyObject *function = PyDict_GetItemString(globals, "__KelPy__lambda__");
    if (!function) {
        ZNDStr_Append(err, "internal error; could not compile method", -1);
        return nullptr;
    }
    return KelPy_NewMethodHandle(Py_NewRef(function));
}

void warning(const char *format, va_list args) {
    NSString *text = [[[NSString alloc] initWithFormat:[NSString stringWithUTF8String:format]
                                             arguments:args] autorelease];
    Class cls = objc_lookUpClass("ZNKelPyInterp");
    id interp = nil;
    ZNGuard([&] { interp = cls ? [(id)cls performSelector:@selector(defaultInterp)] : nil; });
    id interactor = nil;
    if (interp && [interp respondsToSelector:@selector(_interactor)])
        ZNGuard([&] { interactor = [interp _interactor]; });
    if (interactor && [interactor respondsToSelector:@selector(printOut:)]) {
        id failure = ZNGuard([&] {
            [interactor printOut:@"WARNING: "];
            [interactor printOut:text];
            [interactor printOut:@"\n"];
        });
        if (!failure)
            return;
    }
    NSLog(@"KelPy WARNING: %@", text);
}

unsigned char sFilled;

} // namespace

extern "C" void KelPy_InitMethodSupport(void) {
    if (sFilled || !KelPy_Lang)
        return;
    sFilled = 1;
    ZNClass_InitCacheKludge();
    ZNLang *lang = KelPy_Lang;
    ZNLang_SetDispatch(lang, &sDispatch);
    lang->retainMethod = retainHandle;
    lang->releaseMethod = releaseHandle;
    lang->decompileMethod = decompileHandle;
    lang->compileMethod = compileMethodSource;
    lang->warningHandler = warning;
}
