// ZNPyObject: Objective-C messages answered by the Python object's
// attributes, matched by the selector's underscore or camel form.
#include "objects/KelPyForward.h"

#import <Foundation/Foundation.h>
#import <KelPy/ZNPyObject.h>

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNMaps.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/Bridge/ZNThread.h>

#include <string>
#include <vector>

namespace {

// The last forwarded result of each thread: a C string it returned stays
// valid until the thread's next forwarded call.
void dropResult(ZNThreadState *, void *value) {
    KelPy_DecRefFromObjC(static_cast<PyObject *>(value));
}

int resultSlot() {
    static const int slot = ZNThread_NewSlot(dropResult);
    return slot;
}

} // namespace

extern "C" void KelPy_DropForwardResult(ZNThreadState *record) {
    auto *result = static_cast<PyObject *>(ZNThread_SlotValue(record, resultSlot()));
    ZNThread_SetSlotValue(record, resultSlot(), nullptr);
    KelPy_DecRefFromObjC(result);
}

namespace {

void keepResult(PyObject *result) {
    ZNThreadState *record = ZNThread_State();
    if (!record)
        return;
    PyObject *previous = static_cast<PyObject *>(ZNThread_SlotValue(record, resultSlot()));
    Py_XINCREF(result);
    ZNThread_SetSlotValue(record, resultSlot(), result);
    Py_XDECREF(previous);
}

int colonCount(const char *name) {
    int count = 0;
    for (const char *c = name; *c; c++)
        count += *c == ':';
    return count;
}

// The Python argument count of a callable (its receiver not counted), or
// -1 when it takes any number or cannot be told.
int argumentCount(PyObject *callable) {
    PyObject *function = callable;
    int bound = 0;
    if (PyMethod_Check(callable)) {
        function = PyMethod_GET_FUNCTION(callable);
        bound = 1;
    }
    if (PyCFunction_Check(function)) {
        int flags = PyCFunction_GET_FLAGS(function);
        if (flags & METH_NOARGS)
            return 0;
        if (flags & METH_O)
            return 1;
        return -1;
    }
    if (!PyFunction_Check(function))
        return -1;
    PyCodeObject *code = reinterpret_cast<PyCodeObject *>(PyFunction_GET_CODE(function));
    if (code->co_flags & CO_VARARGS)
        return -1;
    return code->co_argcount - bound;
}

// The callable attribute of that name (new reference), not a message object.
PyObject *callableAttribute(PyObject *object, const char *name) {
    PyObject *value = PyObject_GetAttrString(object, name);
    if (!value) {
        PyErr_Clear();
        return nullptr;
    }
    if (!PyCallable_Check(value) || strcmp(Py_TYPE(value)->tp_name, "KelPyMethod") == 0) {
        Py_DECREF(value);
        return nullptr;
    }
    return value;
}

void appendRepr(std::string &line, PyObject *value) {
    ZNDStrHolder text;
    if (KelPy_AppendStr(text.get(), value, 0) < 0) {
        PyErr_Clear();
        line += "<?>";
    } else {
        line += text.c_str();
    }
}

void traceCall(id receiver, SEL selector, PyObject *callable, PyObject *args) {
    std::string line((size_t)KelPy_CallDepth * 2, ' ');
    NSString *description = nil;
    if (ZNGuard([&] { description = [receiver description]; }) || !description)
        line += KelPy_DebugDescriptionOfId(receiver);
    else
        line += [description UTF8String];
    line += ".[";
    line += sel_getName(selector);
    line += "]->";
    PyObject *name = PyObject_GetAttrString(callable, "__name__");
    if (name && PyUnicode_Check(name))
        line += PyUnicode_AsUTF8(name);
    else
        PyErr_Clear();
    Py_XDECREF(name);
    line += '(';
    for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(args); k++) {
        if (k)
            line += ", ";
        appendRepr(line, PyTuple_GET_ITEM(args, k));
    }
    line += ")\n";
    fputs(line.c_str(), stdout);
    fflush(stdout);
}

// The error, when there is one, stays pending.
void traceReturn(PyObject *result) {
    std::string line((size_t)KelPy_CallDepth * 2, ' ');
    line += "-->  ";
    if (result)
        appendRepr(line, result);
    else
        line += "[ERROR] ";
    fputs(line.c_str(), stdout);
    if (!result)
        KelPy_PrintPendingError();
    fputs("\n", stdout);
    fflush(stdout);
}

[[noreturn]] void raiseGeneric(KelPyGILGuard &gil, NSString *reason) {
    PyErr_Clear();
    gil.release();
    [NSException raise:NSGenericException format:@"%@", reason];
    __builtin_unreachable();
}

} // namespace

extern "C" PyObject *KelPy_PythonMethodForSelector(PyObject *object, SEL selector, int *count,
                                                   int *flags) {
    if (!selector || !object)
        return nullptr;
    const char *name = sel_getName(selector);
    int wanted = colonCount(name);
    std::string underscore = name;
    for (char &c : underscore)
        if (c == ':')
            c = '_';
    PyObject *found = callableAttribute(object, underscore.c_str());
    if (found) {
        int have = argumentCount(found);
        if (have < 0 || have == wanted) {
            if (count)
                *count = wanted;
            if (flags)
                *flags = 0;
            return found;
        }
        Py_DECREF(found);
    }
    std::string camel;
    for (const char *c = name; *c; c++) {
        if (*c != ':')
            camel += *c;
        else if (c[1])
            camel += static_cast<char>(toupper(static_cast<unsigned char>(*++c)));
    }
    found = callableAttribute(object, camel.c_str());
    if (found) {
        int have = argumentCount(found);
        if (have < 0 || have == wanted) {
            if (count)
                *count = wanted;
            if (flags)
                *flags = 0;
            return found;
        }
        Py_DECREF(found);
    }
    return nullptr;
}

extern "C" NSMethodSignature *KelPy_SignatureForCallable(PyObject *, int count) {
    std::string types = "@@:";
    types.append(static_cast<size_t>(count > 0 ? count : 0), '@');
    return [NSMethodSignature signatureWithObjCTypes:types.c_str()];
}

// Performs the invocation on the callable, whose reference it takes over;
// the GIL is held by the caller's guard, and given back before anything is
// raised.
static void forwardToPython(KelPyGILGuard &gil, id self, PyObject *callable,
                            NSInvocation *invocation, int count) {
    auto fail = [&](NSString *reason) {
        Py_XDECREF(callable);
        raiseGeneric(gil, reason);
    };
    NSMethodSignature *signature = [invocation methodSignature];
    const char *selectorName = sel_getName([invocation selector]);
    const char *returnType = [signature methodReturnType];
    while (*returnType && strchr("rnNoORV", *returnType))
        returnType++;
    if (*returnType != '@' && *returnType != 'v')
        ZNLang_Warning(KelPy_Lang, "FORWARD[%s]: non-id return", selectorName);
    int given = static_cast<int>([signature numberOfArguments]);
    if (count + 2 != given)
        fail([NSString
            stringWithFormat:@"FORWARD[%s]: expected %d args, got %d", selectorName, count, given]);
    PyObject *args = PyTuple_New(count);
    if (!args)
        fail(@"out of memory");
    for (int i = 0; i < count; i++) {
        const char *type = [signature getArgumentTypeAtIndex:static_cast<NSUInteger>(i + 2)];
        NSUInteger size = 0;
        NSGetSizeAndAlignment(type, &size, nullptr);
        std::vector<char> buffer(size > 0 ? size : 1);
        [invocation getArgument:buffer.data() atIndex:i + 2];
        ZNDStrHolder err;
        PyObject *value = nullptr;
        if (ZNCValue_Fetch(&err, KelPy_Lang, &value, buffer.data(), type, 0) != 0 || !value) {
            Py_XDECREF(value);
            Py_DECREF(args);
            fail([NSString stringWithFormat:@"FORWARD[%s]: %s", selectorName, err.c_str()]);
        }
        PyTuple_SET_ITEM(args, i, value);
    }
    bool trace = ZNOpt_Trace;
    if (trace)
        traceCall(self, [invocation selector], callable, args);
    KelPy_CallDepth++;
    PyObject *result = PyObject_Call(callable, args, nullptr);
    KelPy_CallDepth--;
    if (trace)
        traceReturn(result);
    Py_DECREF(args);
    Py_DECREF(callable);
    if (!result)
        KelPyInterp_RaisePythonError(gil);
    keepResult(result);
    Py_DECREF(result);
    PyErr_Clear();
    if (*returnType != 'v') {
        std::vector<char> buffer([signature methodReturnLength] + 16);
        ZNDStrHolder err;
        if (ZNCValue_Store(&err, KelPy_Lang, result, buffer.data(), [signature methodReturnType],
                           0) != 0)
            raiseGeneric(gil,
                         [NSString stringWithFormat:@"FORWARD[%s]: %s", selectorName, err.c_str()]);
        [invocation setReturnValue:buffer.data()];
    }
    ZNSelMap_Add([invocation selector]);
}

void KelPy_ForwardInvocation(KelPyGILGuard &gil, PyObject *callable, NSInvocation *invocation,
                             int count) {
    forwardToPython(gil, [invocation target], callable, invocation, count);
}

@implementation ZNPyObject (Forwarding)

- (BOOL)respondsToSelector:(SEL)selector {
    if ([super respondsToSelector:selector])
        return YES;
    if (!_pyObject || KelPy_PythonFinalized())
        return NO;
    KelPyGILGuard gil;
    PyObject *callable = KelPy_PythonMethodForSelector(_pyObject, selector, nullptr, nullptr);
    Py_XDECREF(callable);
    return callable != nullptr;
}

- (NSMethodSignature *)methodSignatureForSelector:(SEL)selector {
    NSMethodSignature *own = [super methodSignatureForSelector:selector];
    if (own || !_pyObject || KelPy_PythonFinalized())
        return own;
    KelPyGILGuard gil;
    int count = 0;
    PyObject *callable = KelPy_PythonMethodForSelector(_pyObject, selector, &count, nullptr);
    if (!callable)
        return nil;
    NSMethodSignature *signature = KelPy_SignatureForCallable(callable, count);
    Py_DECREF(callable);
    return signature;
}

- (void)forwardInvocation:(NSInvocation *)invocation {
    if (_pyObject && !KelPy_PythonFinalized()) {
        KelPyGILGuard gil;
        int count = 0;
        PyObject *callable =
            KelPy_PythonMethodForSelector(_pyObject, [invocation selector], &count, nullptr);
        if (callable) {
            forwardToPython(gil, self, callable, invocation, count);
            return;
        }
    }
    [super forwardInvocation:invocation];
}

@end
