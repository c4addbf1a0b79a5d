// The type functions of module KelPy (type_encode, type_decode,
// struct_index, unparse) and the type objects of method signatures and
// instance variables.
#include "cdata/KelPyCTypes.h"
#include "interp/KelPyGuard.h"
#include "objects/KelPyObjects.h"
#include "info/KelPyInfo.h"
#include "vars/KelPyVars.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNType.h>
#include <KelCore/ZNUnparse.h>

#include <cstring>
#include <string>

extern "C" int KelPy_StructIndex(const char *encoding, const char *member, ZNDStr *err) {
    if (!member) {
        ZNDStr_Append(err, "not a valid element", -1);
        return -1;
    }
    const char *p = encoding;
    if (*p == '^')
        p++;
    if (*p != '{' && *p != '(') {
        ZNDStr_Append(err, "not a valid structure", -1);
        return -1;
    }
    char closing = *p == '{' ? '}' : ')';
    const char *m = ZNType_Members(p);
    size_t length = strlen(member);
    for (int index = 0; *m && *m != closing; index++) {
        if (*m == '"') {
            const char *end = strchr(m + 1, '"');
            if (end && (size_t)(end - m - 1) == length && strncmp(m + 1, member, length) == 0)
                return index;
        }
        const char *next = ZNType_Skip(m);
        if (next == m)
            break;
        m = next;
    }
    ZNDStr_Appendf(err, "no element %s in struct", member);
    return -1;
}

extern "C" PyObject *KelPy_TypeEncode(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    const char *text = nullptr;
    if (!PyArg_ParseTuple(args, "s;C type specification", &text))
        return nullptr;
    ZNDStrHolder out;
    if (KelPy_ParseCType(text, out.get())) {
        PyErr_Format(PyExc_ValueError, "illegal ctype '%s': %s", text, out.c_str());
        return nullptr;
    }
    return PyUnicode_FromStringAndSize(out.c_str(), out.length());
}

extern "C" PyObject *KelPy_TypeDecode(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    const char *encoding = nullptr;
    if (!PyArg_ParseTuple(args, "s;encoded type specificaiton", &encoding))
        return nullptr;
    ZNDStrHolder out;
    int failed = 1;
    KelPyGuard guarded;
    if (!ZNType_IsValid(encoding))
        ZNDStr_Append(out.get(), "not a valid type encoding", -1);
    else if (id raised =
                 guarded.run([&] { failed = ZNType_ToCText(KelPy_Lang, encoding, out.get()); })) {
        KelPy_ErrorFromException(raised);
        return nullptr;
    }
    if (failed) {
        PyErr_Format(PyExc_ValueError, "illegal etype '%s': %s", encoding, out.c_str());
        return nullptr;
    }
    return PyUnicode_FromStringAndSize(out.c_str(), out.length());
}

extern "C" PyObject *KelPy_StructIndexFunction(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    const char *encoding = nullptr;
    const char *member = nullptr;
    if (!PyArg_ParseTuple(args, "ss:struct_index", &encoding, &member))
        return nullptr;
    ZNDStrHolder err;
    int index = KelPy_StructIndex(encoding, member, err.get());
    if (index < 0) {
        PyErr_Format(PyExc_ValueError, "illegal ctype '%s': %s", encoding, err.c_str());
        return nullptr;
    }
    return PyLong_FromLong(index);
}

namespace {

// An int keyword as a truth value: 0 or 1, or -1 with TypeError.
int flagOf(PyObject *value, const char *message) {
    if (!value)
        return 0;
    if (!PyLong_Check(value)) {
        PyErr_SetString(PyExc_TypeError, message);
        return -1;
    }
    return PyObject_IsTrue(value);
}

} // namespace

extern "C" PyObject *KelPy_Unparse(PyObject *, PyObject *args, PyObject *keywords) {
    KelPy_EnterThread();
    static const char *names[] = {"object", "decomp", "verbose", nullptr};
    PyObject *value = nullptr, *decomp = nullptr, *verbose = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "O|$OO;KelPy object",
                                     const_cast<char **>(names), &value, &decomp, &verbose))
        return nullptr;
    int flags = ZNUNPARSE_PRETTY;
    int d = flagOf(decomp, "decomp flag is not a boolean");
    int v = d < 0 ? -1 : flagOf(verbose, "verbose flag is not a boolean");
    if (d < 0 || v < 0)
        return nullptr;
    if (d)
        flags |= ZNUNPARSE_DECOMPILE;
    if (v)
        flags |= ZNUNPARSE_EXPAND;
    ZNDStrHolder err;
    id object = KelPy_IdForObject(value, err.get());
    if (object == ZNID_FAILED) {
        if (!PyErr_Occurred())
            KelPy_RaiseErrorStr(err.get());
        return nullptr;
    }
    ZNDStrHolder text;
    int failed = 1;
    KelPyLocalPool pool;
    id raised = ZNGuard([&] { failed = ZNUnparse_Object(KelPy_Lang, object, text.get(), flags); });
    if (!raised && failed < 0) {
        KelPy_RaiseError("cannot unparse nil");
        return nullptr;
    }
    if (raised) {
        KelPy_ErrorFromException(raised);
        return nullptr;
    }
    if (failed) {
        KelPy_RaiseErrorStr(text.get());
        return nullptr;
    }
    return PyUnicode_FromStringAndSize(text.c_str(), text.length());
}

extern "C" PyObject *KelPy_MethodTypes(const char *signature) {
    PyObject *list = PyList_New(0);
    for (const char *p = signature; list && *p;) {
        const char *end = ZNType_Skip(p);
        if (end == p)
            break;
        PyObject *type = KelPyTypeObject_Make(nullptr, p, (size_t)(end - p));
        if (!type || PyList_Append(list, type) < 0)
            Py_CLEAR(list);
        Py_XDECREF(type);
        p = ZNType_SkipOffset(end);
    }
    if (!list)
        return nullptr;
    PyObject *tuple = PyList_AsTuple(list);
    Py_DECREF(list);
    return tuple;
}

namespace {

// An object type naming its class is written with single quotes, as C text
// in Python strings reads it.
int addIvarType(ZNDStr *, PyObject *dict, id, int, Ivar ivar) {
    const char *name = ivar_getName(ivar);
    const char *encoding = ivar_getTypeEncoding(ivar);
    std::string type = encoding ? encoding : "?";
    if (type.size() > 1 && type[0] == '@' && type[1] == '"') {
        type[1] = '\'';
        if (type.back() == '"')
            type.back() = '\'';
    }
    PyObject *value = KelPyTypeObject_Make(nullptr, type.c_str(), type.size());
    int rc = value ? PyDict_SetItemString(dict, name ? name : "???", value) : -1;
    Py_XDECREF(value);
    return rc < 0 ? -1 : 0;
}

} // namespace

extern "C" PyObject *KelPy_IvarTypes(id object) {
    PyObject *dict = PyDict_New();
    return dict ? KelPyIvar_Enumerate(object, dict, addIvarType) : nullptr;
}
