// Calling C functions from Python: function datums and the C-function call
// objects.  Arguments are converted by the function's signature; the core's
// call gives up the GIL while the function runs (the language's invoke
// bracket) and passes variadic arguments with their promotions.
#include "cdata/KelPyCDatumPrivate.h"
#include "send/KelPySend.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/Bridge/ZNSend.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The name of messages and of the format check: the registry name, else the symbol.
const char *functionName(ZNCFunEntry *entry) {
    if (entry->name)
        return entry->name;
    if (entry->symbol) {
        const char *colon = strrchr(entry->symbol, ':');
        return colon ? colon + 1 : entry->symbol;
    }
    return "(anonymous)";
}

void traceCall(const char *name, PyObject *args) {
    std::string line = std::string(name) + "(";
    for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(args); k++) {
        ZNDStrHolder text;
        if (k)
            line += ", ";
        if (KelPy_AppendStr(text.get(), PyTuple_GET_ITEM(args, k), 0) == 0)
            line += text.c_str();
    }
    line += ")  ";
    fputs(line.c_str(), stdout);
    fflush(stdout);
}

void traceResult(PyObject *result, ZNDStr *err, id exception) {
    std::string line = "--> ";
    ZNDStrHolder text;
    if (result && KelPy_AppendStr(text.get(), result, 0) == 0) {
        line += text.c_str();
    } else if (!result) {
        if (exception)
            KelPy_AppendExceptionText(text.get(), exception);
        else if (PyErr_Occurred() && !err->length)
            ZNDStr_Append(text.get(), "(Python error)", -1);
        line += std::string("[ERROR]: ") + (exception || !err->length ? text.c_str() : err->string);
    }
    line += "\n";
    fputs(line.c_str(), stdout);
    fflush(stdout);
}

} // namespace

extern "C" PyObject *KelPy_CallCFunction(ZNCFunEntry *entry, PyObject *args, ZNDStr *err,
                                         id *outException, int raw) {
    *outException = nil;
    if (ZNCFun_Resolve(entry, err))
        return nullptr;
    if (entry->kind != ZNCFUN_FUNCTION || !entry->parsedType) {
        ZNDStr_Appendf(err, "\"%s\" is not a function", functionName(entry));
        return nullptr;
    }
    if (!entry->address) {
        ZNDStr_Appendf(err, "function '%s' is NULL", functionName(entry));
        return nullptr;
    }
    const char *name = functionName(entry);
    if (ZNOpt_Trace)
        traceCall(name, args);
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    std::vector<void *> values((size_t)n + 1);
    for (Py_ssize_t k = 0; k < n; k++)
        values[(size_t)k] = PyTuple_GET_ITEM(args, k);
    ZNMethodDesc desc = {(SEL)(void *)name, entry->parsedType, (IMP)entry->address, 0};
    PyObject *result = nullptr;
    id exception = nil;
    int failed;
    {
        KelPyLocalPool pool; // object arguments and results may be autoreleased
        failed =
            ZNSend_Call(err, KelPy_Lang, ZNSEND_FUNCTION, nullptr, &desc, (int)n, values.data(),
                        &result, &exception, 0, raw ? ZNCONV_FETCH_OBJECT_WRAPPED : 0);
        [exception retain];
    }
    if (failed) {
        Py_XDECREF(result);
        result = nullptr;
        *outException = exception;
    } else if (!result && PyErr_Occurred()) {
        // The Python error stays pending.
    } else if (!result) {
        result = Py_NewRef(Py_None);
    }
    if (ZNOpt_Trace)
        traceResult(result, err, *outException);
    return result;
}

extern "C" PyObject *KelPyCDatum_FunCall(PyObject *self, PyObject *args, PyObject *keywords) {
    if (keywords && PyDict_GET_SIZE(keywords)) {
        PyErr_SetString(PyExc_TypeError, "C functions take no keyword arguments");
        return nullptr;
    }
    ZNCFunEntry *entry = KelPyCDatum_Entry(self);
    if (!entry)
        return nullptr;
    if (entry->kind != ZNCFUN_FUNCTION) {
        PyErr_SetString(PyExc_TypeError, "call of non-function");
        return nullptr;
    }
    KelPy_EnterThread();
    ZNDStrHolder err;
    id exception = nil;
    PyObject *result = KelPy_CallCFunction(entry, args, err.get(), &exception, 0);
    return result ? result : KelPy_RaiseSendFailure(err.get(), exception);
}
