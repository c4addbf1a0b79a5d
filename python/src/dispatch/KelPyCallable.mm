// Python callables as Objective-C methods: how a callable takes the
// receiver and the selector, its selector and its type signature.
#include "dispatch/KelPyCallable.h"
#include "send/KelPySend.h"

#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNParse.h>

#include <cstring>
#include <string>

namespace {

bool isDunder(const char *name) {
    size_t length = strlen(name);
    return length > 4 && strncmp(name, "__", 2) == 0 && strcmp(name + length - 2, "__") == 0;
}

bool nameIs(PyObject *name, const char *text) {
    const char *utf8 = name && PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    return utf8 && strcmp(utf8, text) == 0;
}

} // namespace

extern "C" void KelPy_AppendPythonError(ZNDStr *err) {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject *text = value ? PyObject_Str(value) : nullptr;
    const char *utf8 = text ? PyUnicode_AsUTF8(text) : nullptr;
    ZNDStr_Append(err, utf8 ? utf8 : "unknown Python error", -1);
    Py_XDECREF(text);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyErr_Clear();
}

extern "C" PyObject *KelPy_CallableInfo(PyObject *receiver, PyObject *callable, ZNDStr *names,
                                        int *count, int *flags) {
    *flags = 0;
    *count = -1;
    PyObject *function = callable;
    if (PyMethod_Check(function))
        function = PyMethod_GET_FUNCTION(function);
    if (PyCFunction_Check(function)) {
        PyCFunctionObject *builtin = reinterpret_cast<PyCFunctionObject *>(function);
        *flags = KELPY_CALL_NO_SELF;
        if (PyCFunction_GET_FLAGS(function) & METH_KEYWORDS)
            *flags |= KELPY_CALL_SELF_KEYWORD | KELPY_CALL_CMD_KEYWORD;
        if (!receiver)
            return Py_NewRef(function);
        return PyCFunction_NewEx(builtin->m_ml, receiver, builtin->m_module);
    }
    if (PyType_Check(function)) {
        *flags = KELPY_CALL_NO_SELF;
        return Py_NewRef(function);
    }
    if (!PyFunction_Check(function)) {
        // An instance: its __call__'s function takes the receiver first.
        PyObject *call = PyObject_GetAttrString(function, "__call__");
        if (!call) {
            PyErr_Clear();
            return nullptr;
        }
        bool method = PyMethod_Check(call) && PyFunction_Check(PyMethod_GET_FUNCTION(call));
        function = method ? PyMethod_GET_FUNCTION(call) : nullptr;
        Py_DECREF(call);
        if (!function)
            return nullptr;
    }
    PyCodeObject *code = reinterpret_cast<PyCodeObject *>(PyFunction_GET_CODE(function));
    int positional = code->co_argcount;
    PyObject *varnames = PyCode_GetVarnames(code);
    if (!varnames) {
        PyErr_Clear();
        return nullptr;
    }
    int n = positional - 1;
    if (code->co_flags & CO_VARKEYWORDS)
        *flags |= KELPY_CALL_CMD_KEYWORD;
    bool lastCmd = false;
    bool cmdSecond = positional >= 2 && nameIs(PyTuple_GET_ITEM(varnames, 1), "_cmd");
    if (cmdSecond) {
        *flags = (*flags | KELPY_CALL_CMD_SECOND) & ~KELPY_CALL_CMD_KEYWORD;
        n--;
    } else if (positional >= 3 && nameIs(PyTuple_GET_ITEM(varnames, positional - 1), "_cmd")) {
        lastCmd = true;
        *flags |= KELPY_CALL_CMD_KEYWORD;
        n--;
    }
    if (code->co_flags & CO_VARARGS)
        n = -1;
    *count = n < -1 ? -1 : n;
    if (names) {
        *flags |= KELPY_CALL_NAMES;
        int last = positional - (lastCmd ? 1 : 0);
        for (int k = 1; k < last; k++) {
            if (k == 1 && cmdSecond)
                continue;
            const char *name = PyUnicode_AsUTF8(PyTuple_GET_ITEM(varnames, k));
            if (!name) {
                PyErr_Clear();
                *flags &= ~KELPY_CALL_NAMES;
                break;
            }
            ZNDStr_Append(names, name, -1);
            ZNDStr_Append(names, " ", 1);
        }
    }
    Py_DECREF(varnames);
    return Py_NewRef(function);
}

extern "C" PyObject *KelPy_UnwrapCallable(PyObject *object, ZNDStr *err) {
    if (!PyCallable_Check(object)) {
        PyObject *repr = PyObject_Repr(object);
        const char *text = repr ? PyUnicode_AsUTF8(repr) : nullptr;
        ZNDStr_Appendf(err, "python object \"%s\" is not callable", text ? text : "?");
        Py_XDECREF(repr);
        PyErr_Clear();
        return nullptr;
    }
    if (PyMethod_Check(object))
        return Py_NewRef(PyMethod_GET_FUNCTION(object));
    return Py_NewRef(object);
}

extern "C" int KelPy_SelectorForMethodName(const char *name, int count, ZNDStr *selector) {
    if (strcmp(name, "__del__") == 0 || strcmp(name, "__init__") == 0)
        return 3;
    if (strcmp(name, "__str__") == 0)
        name = "description";
    else if (isDunder(name)) {
        KelPy_LogWarning("py method '%s' not bound to any selectors", name);
        return 3;
    }
    SEL sel = KelPy_SelectorForName(nullptr, name, count);
    if (!sel)
        return 1;
    ZNDStr_Append(selector, sel_getName(sel), -1);
    return 0;
}

extern "C" int KelPy_MethodPrototype(PyObject *callable, int count, const char *prototype,
                                     ZNDStr *selector, const char **signature, ZNDStr *names,
                                     ZNDStr *err) {
    *signature = nullptr;
    int ownCount = -1, flags = 0;
    ZNDStrHolder ownNames;
    PyObject *function = KelPy_CallableInfo(nullptr, callable, ownNames.get(), &ownCount, &flags);
    if (!function) {
        if (PyErr_Occurred())
            KelPy_AppendPythonError(err);
        else
            ZNDStr_Append(err, "no callable information", -1);
        return 1;
    }
    Py_DECREF(function);
    // Parameter names stand for the declared ones.
    ZNDStrHolder unusedNames;
    ZNDStr *declNames = (flags & KELPY_CALL_NAMES) || !names ? unusedNames.get() : names;
    if (names && (flags & KELPY_CALL_NAMES))
        ZNDStr_Append(names, ownNames.c_str(), -1);
    ZNDStrHolder docText;
    PyObject *doc = PyObject_GetAttrString(callable, "__doc__");
    if (!doc)
        PyErr_Clear();
    else if (PyUnicode_Check(doc)) {
        const char *text = PyUnicode_AsUTF8(doc);
        if (text)
            ZNDStr_Append(docText.get(), text, -1);
        else
            PyErr_Clear();
    }
    Py_XDECREF(doc);
    ZNDStrHolder sig;
    auto parse = [&](const char *text) {
        ZNDStr_SetLength(sig.get(), 0);
        ZNDStr_SetLength(selector, 0);
        int failed = ZNParse_MethodDecl(KelPy_Lang, text, selector, sig.get(), declNames, 1, err);
        if (!failed) {
            *signature = ZNSig_FromPrototype(sig.c_str(), err);
            if (!*signature)
                failed = 1;
        }
        return failed;
    };
    const char *docStart = ZNText_SkipSpace(docText.c_str());
    if (*docStart == '@' && strncmp(docStart, "@skip", 5) == 0 && !prototype)
        return 3;
    if (*docStart == '+' || *docStart == '-') {
        if (prototype) {
            if (!parse(prototype))
                return 0;
            KelPy_LogWarning("bad prototype '%s' (%s)", prototype, ZNDStr_String(err));
            ZNDStr_SetLength(err, 0);
            ZNDStr_SetLength(selector, 0);
        }
        std::string declaration(docStart, strcspn(docStart, ";"));
        return parse(declaration.c_str()) ? 1 : 0;
    }
    if (prototype)
        return parse(prototype) ? 1 : 0;
    int n = count >= 0 ? count : ownCount < 0 ? 0 : ownCount;
    if (n > 64) {
        ZNDStr_Appendf(err, "too many arguments (%d)", n);
        return 1;
    }
    std::string types;
    for (int k = 0; k <= n; k++)
        types += "@ ";
    *signature = ZNSig_ForMethod(types.c_str(), err);
    if (!*signature)
        return 1;
    PyObject *nameObject = PyObject_GetAttrString(callable, "__name__");
    const char *name =
        nameObject && PyUnicode_Check(nameObject) ? PyUnicode_AsUTF8(nameObject) : nullptr;
    if (!name) {
        Py_XDECREF(nameObject);
        PyErr_Clear();
        ZNDStr_Append(err, "callable has no name", -1);
        return 1;
    }
    int rc = KelPy_SelectorForMethodName(name, n, selector);
    Py_DECREF(nameObject);
    if (rc == 1) {
        KelPy_AppendPythonError(err);
        return 1;
    }
    return rc == 0 ? 4 : rc;
}
