// Python errors and Objective-C exceptions: each turned into the other
// without losing the first, and the report of a Python error as text.
#include "interp/KelPyPrivate.h"
#include "objects/KelPyObjects.h"
#include "convert/KelPyConvertPrivate.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

#include <cstdarg>
#include <cstdio>
#include <string>

extern "C" KELPY_EXPORT id const ZNPythonException = @"PythonException";

namespace {

// Steals the reference; nil stays nil.
id proxyOrNil(PyObject *value) {
    if (!value || value == Py_None) {
        Py_XDECREF(value);
        return nil;
    }
    id proxy = KelPy_IdOrProxyForObject(value, nullptr);
    Py_DECREF(value);
    return proxy == ZNID_FAILED ? nil : proxy;
}

// The Python object a userInfo entry stands for (new reference), or null.
PyObject *pythonObject(id entry) {
    if (!entry)
        return nullptr;
    if (PyObject *value = KelPy_ProxyValue(entry)) {
        Py_INCREF(value);
        return value;
    }
    PyObject *value = KelPy_ValueFromId(entry, nullptr);
    if (!value)
        PyErr_Clear();
    return value;
}

// The status SystemExit asks for: its code, as the interpreter reads it.
[[noreturn]] void exitFor(PyObject *value) {
    PyObject *code = value;
    Py_XINCREF(code);
    if (value && PyExceptionInstance_Check(value)) {
        Py_DECREF(code);
        code = PyObject_GetAttrString(value, "code");
        if (!code)
            PyErr_Clear();
    }
    int status = 0;
    if (code && code != Py_None) {
        if (PyLong_Check(code)) {
            status = (int)PyLong_AsLong(code);
        } else {
            PyObject *text = PyObject_Str(code);
            const char *chars = text ? PyUnicode_AsUTF8(text) : nullptr;
            fprintf(stderr, "%s\n", chars ? chars : "?");
            Py_XDECREF(text);
            status = 1;
        }
    }
    PyErr_Clear();
    Py_Exit(status);
}

} // namespace

extern "C" void KelPy_SetError(PyObject *type, const char *text, ...) {
    if (!type)
        return;
    ZNDStrHolder joined;
    va_list list;
    va_start(list, text);
    for (const char *part = text; part; part = va_arg(list, const char *))
        ZNDStr_Append(joined.get(), part, -1);
    va_end(list);
    PyErr_SetString(type, joined.c_str());
}

extern "C" void KelPy_SetErrorf(PyObject *type, const char *format, ...) {
    if (!type)
        return;
    ZNDStrHolder text;
    va_list list;
    va_start(list, format);
    ZNDStr_VAppendf(text.get(), format, list);
    va_end(list);
    PyErr_SetString(type, text.c_str());
}

extern "C" void KelPy_LogWarning(const char *format, ...) {
    va_list list;
    va_start(list, format);
    NSLogv([@"WARNING[KelPy]: " stringByAppendingString:[NSString stringWithUTF8String:format]],
           list);
    va_end(list);
}

extern "C" void KelPy_PrintPendingError(void) {
    if (!PyErr_Occurred())
        return;
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    ZNDStrHolder text;
    PyObject *parts[] = {type, value, trace};
    const char *const separators[] = {": ", "\nTB: ", "\n"};
    for (int k = 0; k < 3; k++) {
        if (!parts[k] || KelPy_AppendStr(text.get(), parts[k], 1) < 0)
            ZNDStr_Append(text.get(), "None", -1);
        ZNDStr_Append(text.get(), separators[k], -1);
    }
    fputs(text.c_str(), stdout);
    fflush(stdout);
    PyErr_Restore(type, value, trace);
}

extern "C" id KelPy_ExceptionFromError(void) {
    ZNAssert(PyErr_Occurred());
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    PyErr_NormalizeException(&type, &value, &trace);
    if (type && type == KelPyException) {
        // An Objective-C exception that went through Python leaves as itself.
        PyObject *payload = value;
        if (value && PyExceptionInstance_Check(value)) {
            PyObject *args = PyObject_GetAttrString(value, "args");
            payload = args && PyTuple_Check(args) && PyTuple_GET_SIZE(args) > 0
                          ? PyTuple_GET_ITEM(args, 0)
                          : nullptr;
            if (payload && PyTuple_Check(payload) && PyTuple_GET_SIZE(payload) > 0)
                payload = PyTuple_GET_ITEM(payload, 0);
            Py_XDECREF(args); // the value still holds its args
        }
        id exception = payload ? KelPy_IdForObject(payload, nullptr) : nil;
        if (!exception || exception == ZNID_FAILED) {
            PyErr_Clear();
            exception = nil;
        }
        ZNAssert(exception && [exception isKindOfClass:[NSException class]]);
        [[exception retain] autorelease];
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(trace);
        PyErr_Clear();
        if (exception)
            return exception;
        return [NSException exceptionWithName:ZNPythonException
                                       reason:@"KelPyException"
                                     userInfo:nil];
    }
    ZNDStrHolder reason;
    if (!value || KelPy_AppendStr(reason.get(), value, 1) < 0)
        ZNAssert(value);
    id converted = value ? KelPy_IdFromValue(value, nullptr) : nil;
    if (converted == ZNID_FAILED) {
        PyErr_Clear();
        converted = nil;
    }
    NSMutableDictionary *info = [NSMutableDictionary dictionaryWithCapacity:3];
    id typeProxy = proxyOrNil(type);
    if (typeProxy)
        [info setObject:typeProxy forKey:@"exception"];
    if (converted)
        [info setObject:converted forKey:@"value"];
    if (id traceProxy = proxyOrNil(trace))
        [info setObject:traceProxy forKey:@"trace"];
    Py_XDECREF(value);
    PyErr_Clear();
    return [NSException exceptionWithName:ZNPythonException
                                   reason:[NSString stringWithUTF8String:reason.c_str()]
                                 userInfo:info];
}

extern "C" void KelPy_RaiseFromError(void) { ZNException_Reraise(KelPy_ExceptionFromError()); }

extern "C" void KelPy_ErrorFromException(id exception) {
    // Anything may have been raised: only an NSException is asked for its
    // name and reason, under the guard (its class may be a script's).
    bool isException = ZNId_IsKindOf(exception, [NSException class]);
    NSString *name = nil;
    std::string nameText, reasonText;
    if (isException)
        ZNGuard([&] {
            name = [exception name];
            const char *n = [[name description] UTF8String];
            const char *r = [[[exception reason] description] UTF8String];
            nameText = n ? n : "";
            reasonText = r ? r : "";
        });
    NSDictionary *info = nil;
    if (name == ZNPythonException && ZNGuard([&] { info = [exception userInfo]; }))
        info = nil;
    if (info) {
        ZNAssert([exception reason] && info);
        PyObject *type = pythonObject([info objectForKey:@"exception"]);
        PyObject *value = pythonObject([info objectForKey:@"value"]);
        PyObject *trace = pythonObject([info objectForKey:@"trace"]);
        if (trace && !PyTraceBack_Check(trace))
            Py_CLEAR(trace);
        if (type) {
            PyErr_Restore(type, value, trace);
            return;
        }
        Py_XDECREF(value);
        Py_XDECREF(trace);
    }
    PyObject *value = KelPy_ValueFromIdOrError(exception);
    ZNAssert(value);
    if (!value)
        return;
    PyObject *args = Py_BuildValue("(Nss)", value, nameText.c_str(), reasonText.c_str());
    if (!args)
        return;
    PyErr_SetObject(KelPyException ? KelPyException : PyExc_RuntimeError, args);
    Py_DECREF(args);
}

extern "C" void KelPy_AppendExceptionText(ZNDStr *out, id exception) {
    KelPyLocalPool pool;
    ZNDStrHolder text;
    id raised = ZNGuard([&] {
        NSString *name = [exception respondsToSelector:@selector(name)] ? [exception name] : nil;
        NSString *reason =
            [exception respondsToSelector:@selector(reason)] ? [exception reason] : nil;
        const char *nameText = name ? [[name description] UTF8String] : nullptr;
        const char *reasonText = reason ? [[reason description] UTF8String] : nullptr;
        ZNDStr_Append(text.get(), nameText ? nameText : object_getClassName(exception), -1);
        if (reasonText)
            ZNDStr_VAppend(text.get(), ": ", reasonText, (char *)nullptr);
    });
    ZNDStr_Append(out, raised ? object_getClassName(exception) : text.c_str(), -1);
}

extern "C" void KelPy_FormatError(ZNDStr *out, const char *) {
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    if (!type)
        return;
    PyErr_NormalizeException(&type, &value, &trace);
    if (PyErr_GivenExceptionMatches(type, PyExc_SystemExit))
        exitFor(value);
    if (trace && value && PyExceptionInstance_Check(value))
        PyException_SetTraceback(value, trace);
    PySys_SetObject("last_type", type);
    PySys_SetObject("last_value", value);
    PySys_SetObject("last_traceback", trace);
    // Python's own printer, written into a string buffer.
    PyObject *io = PyImport_ImportModule("io");
    PyObject *buffer = io ? PyObject_CallMethod(io, "StringIO", nullptr) : nullptr;
    Py_XDECREF(io);
    PyObject *saved = PySys_GetObject("stderr"); // borrowed
    Py_XINCREF(saved);
    if (buffer && PySys_SetObject("stderr", buffer) == 0) {
        PyErr_Display(type, value ? value : Py_None, trace);
        PySys_SetObject("stderr", saved);
        PyObject *text = PyObject_CallMethod(buffer, "getvalue", nullptr);
        if (text && PyUnicode_Check(text))
            ZNDStr_Append(out, PyUnicode_AsUTF8(text), -1);
        Py_XDECREF(text);
    }
    Py_XDECREF(saved);
    Py_XDECREF(buffer);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(trace);
    PyErr_Clear();
}
