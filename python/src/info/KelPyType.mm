// The Type helper: the core's typedef names as attributes, typedefs made
// by assignment, and type objects made from C text or an encoding.
#include "cdata/KelPyCTypes.h"
#include "interp/KelPyGuard.h"
#include "info/KelPyInfo.h"

#include <KelCore/ZNCFun.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNType.h>
#include <KelCore/ZNUnparse.h>

#include <cstdio>
#include <cstring>

namespace {

struct TypeHelper {
    PyObject_HEAD
};

PyObject *typedefNames(const char *pattern) {
    ZNDStrHolder text;
    ZNList_Typedefs(pattern, text.get());
    PyObject *list = KelPy_SplitWords(text.c_str(), 1, ' ');
    if (!list)
        return nullptr;
    PyObject *tuple = PyList_AsTuple(list);
    Py_DECREF(list);
    return tuple;
}

PyObject *find(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    const char *pattern = nullptr;
    if (!PyArg_ParseTuple(args, "|s:find", &pattern))
        return nullptr;
    return typedefNames(pattern);
}

PyObject *load(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    const char *path = nullptr;
    if (!PyArg_ParseTuple(args, "s:load", &path))
        return nullptr;
    ZNDStrHolder err;
    int failed = 0;
    KelPyGuard guarded;
    id raised = guarded.run(
        [&] { failed = ZNCFun_LoadFiles(err.get()) || ZNTypedef_LoadFile(path, err.get()); });
    if (raised) {
        KelPy_ErrorFromException(raised);
        return nullptr;
    }
    if (failed) {
        KelPy_RaiseErrorStr(err.get());
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject *save(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    const char *path = nullptr;
    if (!PyArg_ParseTuple(args, "s:save", &path))
        return nullptr;
    FILE *file = fopen(path, "w");
    if (!file) {
        PyErr_Format(PyExc_IOError, "could not open file \"%s\" for writing", path);
        return nullptr;
    }
    ZNTypedef_Dump(file);
    if (fclose(file) != 0) {
        PyErr_Format(PyExc_IOError, "could not write file \"%s\"", path);
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyDoc_STRVAR(kFindDoc, "find($self, pattern=None, /)\n--\n\n"
                       "The typedef names that match the glob pattern (all without one).");
PyDoc_STRVAR(kLoadDoc, "load($self, path, /)\n--\n\n"
                       "Reads the typedefs of the file path (as save writes them).");
PyDoc_STRVAR(kSaveDoc, "save($self, path, /)\n--\n\n"
                       "Writes every typedef to the file path.");
PyDoc_STRVAR(kHelperDoc,
             "Type helper\n\n"
             "KelPy.Type names C types: Type.int, Type.NSRange and any typedef name is\n"
             "a type object (KelPyTypeObject); Type(\"unsigned long\") reads a C type\n"
             "text, Type(encoding=\"L\") an encoding; Type.name = t makes the typedef\n"
             "name.  Type.__members__ lists the typedefs.");

PyMethodDef sMethods[] = {
    {"find", find, METH_VARARGS, kFindDoc},
    {"load", load, METH_VARARGS, kLoadDoc},
    {"save", save, METH_VARARGS, kSaveDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyObject *getattro(PyObject *self, PyObject *name) {
    KelPy_EnterThread();
    PyObject *found = nullptr;
    const char *text = KelPy_NameAfterGenericAttr(self, name, &found);
    if (!text)
        return found;
    if (strcmp(text, "__members__") == 0)
        return typedefNames(nullptr);
    if (const char *encoding = ZNTypedef_Lookup(text))
        return KelPyTypeObject_New(text, encoding);
    // The C type words themselves (int, double, ...) are no typedefs.
    ZNDStrHolder parsed;
    if (KelPy_IsIdentifier(text, 0) && !KelPy_ParseCType(text, parsed.get()) &&
        ZNType_IsValid(parsed.c_str()) && *ZNType_Skip(parsed.c_str()) == 0)
        return KelPyTypeObject_New(text, parsed.c_str());
    PyErr_SetObject(PyExc_AttributeError, name);
    return nullptr;
}

int setattro(PyObject *, PyObject *name, PyObject *value) {
    KelPy_EnterThread();
    const char *text = PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    if (!text) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "attribute name is not a string");
        return -1;
    }
    if (!value) {
        KelPy_RaiseError("cannot remove registered C type");
        return -1;
    }
    if (!KelPyTypeObject_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "illegal type in typedef assignment");
        return -1;
    }
    if (!KelPy_IsIdentifier(text, 0)) {
        PyErr_Format(PyExc_AttributeError, "illegal type name \"%.50s\"", text);
        return -1;
    }
    ZNDStrHolder err;
    if (ZNTypedef_Define(text, KelPyTypeObject_Encoding(value), 2, err.get())) {
        KelPy_RaiseErrorStr(err.get());
        return -1;
    }
    return 0;
}

PyObject *call(PyObject *, PyObject *args, PyObject *keywords) {
    KelPy_EnterThread();
    Py_ssize_t positional = PyTuple_GET_SIZE(args);
    Py_ssize_t named = keywords ? PyDict_GET_SIZE(keywords) : 0;
    PyObject *encoding = named == 1 ? PyDict_GetItemString(keywords, "encoding") : nullptr;
    if (positional + named != 1 || (named && !encoding)) {
        PyErr_SetString(PyExc_ValueError, "illegal Type constractor invocation");
        return nullptr;
    }
    if (encoding) {
        const char *text = PyUnicode_Check(encoding) ? PyUnicode_AsUTF8(encoding) : nullptr;
        if (!text) {
            PyErr_Clear();
            PyErr_SetString(PyExc_TypeError, "encoding argument is not a string");
            return nullptr;
        }
        return KelPyTypeObject_New(nullptr, text);
    }
    PyObject *arg = PyTuple_GET_ITEM(args, 0);
    if (PyUnicode_Check(arg)) {
        const char *text = PyUnicode_AsUTF8(arg);
        return text ? KelPyTypeObject_New(text, nullptr) : nullptr;
    }
    if (KelPyTypeObject_Check(arg)) {
        const char *text = KelPyTypeObject_CText(arg);
        return text ? KelPyTypeObject_New(text, KelPyTypeObject_Encoding(arg)) : nullptr;
    }
    PyErr_SetString(PyExc_TypeError, "1st arg must be a type name or Type object");
    return nullptr;
}

KELPY_TYPE_RECORD(sHelperType)

} // namespace

extern "C" PyObject *KelPyType_New(void) {
    if (!(sHelperType.tp_flags & Py_TPFLAGS_READY)) {
        sHelperType.tp_name = "KelPy.KelPyType";
        sHelperType.tp_doc = kHelperDoc;
        sHelperType.tp_basicsize = sizeof(TypeHelper);
        sHelperType.tp_flags = Py_TPFLAGS_DEFAULT;
        sHelperType.tp_getattro = getattro;
        sHelperType.tp_setattro = setattro;
        sHelperType.tp_call = call;
        sHelperType.tp_methods = sMethods;
        if (PyType_Ready(&sHelperType) < 0)
            return nullptr;
    }
    return reinterpret_cast<PyObject *>(PyObject_New(TypeHelper, &sHelperType));
}
