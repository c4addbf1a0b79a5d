// The helpers CFun (C functions by name, declare) and CGlob (C globals by
// name: read, written, declared, their type, a pointer to them).
#include "cdata/KelPyCDatumPrivate.h"
#include "send/KelPySend.h"
#include "cdata/KelPyCTypes.h"

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNType.h>
#include <KelCore/ZNUnparse.h>

#include <cstring>

namespace {

KELPY_TYPE_RECORD(sCFunType)
KELPY_TYPE_RECORD(sCGlobType)

PyObject *valueError(ZNDStr *err) {
    PyErr_SetString(PyExc_ValueError, err->length ? err->string : "unknown error");
    return nullptr;
}

PyObject *typeText(ZNCFunEntry *entry) {
    return PyUnicode_FromString(entry->typeText ? entry->typeText : "");
}

PyObject *names(int kind, int secondKind) {
    ZNDStrHolder text;
    ZNList_CFuns(kind, nullptr, text.get());
    if (secondKind) {
        ZNDStr_Append(text.get(), " ", 1);
        ZNList_CFuns(secondKind, nullptr, text.get());
    }
    return KelPy_SplitWords(text.c_str(), 0, 0);
}

const char *nameText(PyObject *name) {
    const char *text = PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    if (!text && !PyErr_Occurred())
        PyErr_SetString(PyExc_TypeError, "not a string");
    return text;
}

/* ---- CFun ---- */

PyObject *cfunDeclare(PyObject *, PyObject *args) {
    const char *name, *prototype = nullptr, *symbol = nullptr;
    if (!PyArg_ParseTuple(args, "s|ss:declare", &name, &prototype, &symbol))
        return nullptr;
    ZNDStrHolder err;
    ZNCFunEntry *entry;
    if (!prototype) {
        entry = ZNCFun_LookupFunction(name, 0, err.get());
    } else {
        std::string wrapped =
            prototype[0] == '<' ? std::string(prototype) : "<" + std::string(prototype) + ">";
        entry = ZNCFun_Define(ZNCFUN_FUNCTION, name, wrapped.c_str(), symbol ? symbol : name,
                              nullptr, err.get());
    }
    return entry ? typeText(entry) : valueError(err.get());
}

PyDoc_STRVAR(kCFunDeclareDoc,
             "declare($self, name, prototype=None, symbol=None, /)\n--\n\n"
             "Declares the C function name: prototype gives the result's and the\n"
             "arguments' encodings (\"Q*\" or \"<Q*>\" for size_t f(const char *)),\n"
             "symbol where it is (name by default, or \"library:symbol\").  Returns\n"
             "the function's type text; without prototype, that of the declared\n"
             "function.  ValueError with the registry's message.");

PyMethodDef sCFunMethods[] = {
    {"declare", cfunDeclare, METH_VARARGS, kCFunDeclareDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyObject *cfunGetAttr(PyObject *self, PyObject *name) {
    const char *text = nameText(name);
    if (!text)
        return nullptr;
    for (PyMethodDef *def = sCFunMethods; def->ml_name; def++)
        if (strcmp(text, def->ml_name) == 0)
            return PyCFunction_New(def, self);
    if (strcmp(text, "__members__") == 0)
        return names(ZNCFUN_FUNCTION, 0);
    if (strncmp(text, "__", 2) == 0)
        return PyObject_GenericGetAttr(self, name);
    if (KelPyOpt_OldCFun)
        return KelPyMethod_New(nullptr, Nil, text, 0);
    ZNDStrHolder err;
    if (!ZNCFun_Lookup(text, 1, err.get()))
        return valueError(err.get());
    return KelPyCDatum_NewNamed(text);
}

/* ---- CGlob ---- */

ZNCFunEntry *global(const char *name, int resolve, PyObject *errorType) {
    ZNDStrHolder err;
    ZNCFunEntry *entry = ZNCFun_LookupGlobal(name, resolve, err.get());
    if (!entry)
        PyErr_SetString(errorType, err.c_str());
    return entry;
}

const char *parsedType(ZNCFunEntry *entry) {
    return entry->parsedType ? entry->parsedType : entry->typeText;
}

PyObject *fetchGlobal(const char *name, unsigned long flags) {
    ZNCFunEntry *entry = global(name, 1, PyExc_AttributeError);
    if (!entry)
        return nullptr;
    if (!entry->address) {
        PyErr_SetString(PyExc_ValueError, "cannot dereference NULL pointer");
        return nullptr;
    }
    PyObject *value = nullptr;
    ZNDStrHolder err;
    if (ZNCValue_Fetch(err.get(), KelPy_Lang, &value, entry->address, parsedType(entry),
                       flags | ZNCONV_CHECK)) {
        Py_XDECREF(value);
        return PyErr_Occurred() ? nullptr : valueError(err.get());
    }
    return value ? value : Py_NewRef(Py_None);
}

PyObject *cglobDeclare(PyObject *, PyObject *args) {
    const char *name, *type = nullptr;
    if (!PyArg_ParseTuple(args, "s|s:declare", &name, &type))
        return nullptr;
    if (!type) {
        ZNCFunEntry *entry = global(name, 0, PyExc_ValueError);
        return entry ? typeText(entry) : nullptr;
    }
    const char *end = ZNType_IsValid(type) ? ZNType_Skip(type) : nullptr;
    if (!end || *end || *KelPyCDatum_ElementType(type) == 'v') {
        PyErr_Format(PyExc_ValueError, "invalid cglob type '%s'", type);
        return nullptr;
    }
    ZNDStrHolder err;
    ZNCFunEntry *entry = ZNCFun_DefineGlobal(name, type, nullptr, err.get());
    return entry ? typeText(entry) : valueError(err.get());
}

PyObject *cglobType(PyObject *, PyObject *args) {
    const char *name;
    if (!PyArg_ParseTuple(args, "s:type", &name))
        return nullptr;
    ZNCFunEntry *entry = global(name, 0, PyExc_ValueError);
    return entry ? typeText(entry) : nullptr;
}

PyObject *cglobPointer(PyObject *, PyObject *args) {
    const char *name;
    if (!PyArg_ParseTuple(args, "s:pointer", &name))
        return nullptr;
    ZNCFunEntry *entry = global(name, 1, PyExc_ValueError);
    if (!entry)
        return nullptr;
    std::string pointer = std::string("^") + (entry->parsedType ? entry->parsedType : "v");
    return KelPyCDatum_NewAt(pointer.c_str(), entry->address);
}

PyObject *cglobRaw(PyObject *, PyObject *args) {
    const char *name;
    if (!PyArg_ParseTuple(args, "s:__RAW__", &name))
        return nullptr;
    return fetchGlobal(name, ZNCONV_FETCH_OBJECT_WRAPPED);
}

PyDoc_STRVAR(kCGlobDeclareDoc,
             "declare($self, name, type=None, /)\n--\n\n"
             "Declares the C global variable name of the type encoding type (found\n"
             "by its symbol name when first used) and returns its type text; without\n"
             "type, the type text of the declared global.");
PyDoc_STRVAR(kCGlobTypeOfDoc, "type($self, name, /)\n--\n\n"
                              "The type text of the declared global name.");
PyDoc_STRVAR(kCGlobPointerDoc, "pointer($self, name, /)\n--\n\n"
                               "A C datum pointing at the global name, for reading and writing it\n"
                               "in place or handing its address to C.");
PyDoc_STRVAR(kCGlobRawDoc, "__RAW__($self, name, /)\n--\n\n"
                           "The value of the global name; an object stays its wrapper even when\n"
                           "it is a string, number, array or dictionary.");
PyDoc_STRVAR(kCFunTypeDoc,
             "CFun lookup helper\n\n"
             "KelPy.CFun: CFun.name is the declared C function name as a callable\n"
             "datum; CFun.declare(name, prototype) declares one (help(KelPy.CFun.declare));\n"
             "CFun.__members__ lists the declared functions.  The functions of C header\n"
             "text come in with KelPy.cdefine.");
PyDoc_STRVAR(kCGlobTypeDoc,
             "CGlob\n\n"
             "KelPy.CGlob: CGlob.name reads the declared C global or constant name and\n"
             "CGlob.name = v writes a global; declare, type, pointer and __RAW__ are\n"
             "found by name (help(KelPy.CGlob.declare)); CGlob.__members__ lists the\n"
             "globals and constants.");

PyMethodDef sCGlobMethods[] = {
    {"declare", cglobDeclare, METH_VARARGS, kCGlobDeclareDoc},
    {"type", cglobType, METH_VARARGS, kCGlobTypeOfDoc},
    {"pointer", cglobPointer, METH_VARARGS, kCGlobPointerDoc},
    {"__RAW__", cglobRaw, METH_VARARGS, kCGlobRawDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyObject *cglobGetAttr(PyObject *self, PyObject *name) {
    const char *text = nameText(name);
    if (!text)
        return nullptr;
    for (PyMethodDef *def = sCGlobMethods; def->ml_name; def++)
        if (strcmp(text, def->ml_name) == 0)
            return PyCFunction_New(def, self);
    if (strcmp(text, "__members__") == 0)
        return names(ZNCFUN_GLOBAL, ZNCFUN_CONSTANT);
    if (strncmp(text, "__", 2) == 0)
        return PyObject_GenericGetAttr(self, name);
    return fetchGlobal(text, 0);
}

int cglobSetAttr(PyObject *, PyObject *name, PyObject *value) {
    const char *text = nameText(name);
    if (!text)
        return -1;
    if (!value) {
        PyErr_SetString(KelPyError, "cannot remove a C global");
        return -1;
    }
    ZNCFunEntry *entry = global(text, 1, PyExc_AttributeError);
    if (!entry)
        return -1;
    if (!entry->address) {
        PyErr_SetString(PyExc_ValueError, "cannot store value at NULL pointer");
        return -1;
    }
    ZNDStrHolder err;
    if (ZNCValue_Store(err.get(), KelPy_Lang, value, entry->address, parsedType(entry),
                       ZNCONV_CHECK | ZNCONV_OWNED | ZNCONV_CYCLIC_POOL)) {
        if (!PyErr_Occurred())
            valueError(err.get());
        return -1;
    }
    return 0;
}

PyObject *newHelper(PyTypeObject *type, const char *name, const char *doc, getattrofunc get,
                    setattrofunc set) {
    if (!(type->tp_flags & Py_TPFLAGS_READY)) {
        type->tp_name = name;
        type->tp_doc = doc;
        type->tp_basicsize = sizeof(PyObject);
        type->tp_flags = Py_TPFLAGS_DEFAULT;
        type->tp_getattro = get;
        type->tp_setattro = set;
        if (PyType_Ready(type) < 0 || KelPyCDatum_Ready() < 0)
            return nullptr;
    }
    return PyObject_New(PyObject, type);
}

} // namespace

extern "C" PyObject *KelPyCFun_New(void) {
    return newHelper(&sCFunType, "KelPyCFun", kCFunTypeDoc, cfunGetAttr, nullptr);
}

extern "C" PyObject *KelPyCGlob_New(void) {
    return newHelper(&sCGlobType, "KelPyCGlob", kCGlobTypeDoc, cglobGetAttr, cglobSetAttr);
}
