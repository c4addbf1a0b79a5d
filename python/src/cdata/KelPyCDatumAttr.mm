// Attributes and methods of C datums: type, encoding, size and address of
// every datum; count, value, ownership and the memory methods (free,
// realloc, offset) of data datums.
#include "cdata/KelPyCDatumPrivate.h"
#include "info/KelPyInfo.h"

#include <KelCore/Bridge/ZNCDataBlocks.h>
#include <KelCore/ZNType.h>

#include <cstring>

namespace {

KelPyCDatumRecord *record(PyObject *self) { return reinterpret_cast<KelPyCDatumRecord *>(self); }

bool is(const char *name, std::initializer_list<const char *> names) {
    for (const char *n : names)
        if (strcmp(name, n) == 0)
            return true;
    return false;
}

const char *kindName(int kind) { return kind == ZNCFUN_FUNCTION ? "function" : "constant"; }

// The entry of a datum whose memory may change: anonymous, kind 2; else null with the error.
ZNCFunEntry *memoryEntry(PyObject *self, const char *verb) {
    ZNCFunEntry *entry = KelPyCDatum_Entry(self);
    if (!entry)
        return nullptr;
    if (record(self)->name) {
        PyErr_Format(PyExc_TypeError, "cannot %s global", verb);
        return nullptr;
    }
    if (entry->kind != ZNCFUN_GLOBAL) {
        PyErr_Format(PyExc_TypeError, "cannot %s %s", verb, kindName(entry->kind));
        return nullptr;
    }
    return entry;
}

PyObject *fetchMethod(PyObject *self, PyObject *args) {
    PyObject *key = nullptr;
    if (!PyArg_ParseTuple(args, "|O:fetch", &key))
        return nullptr;
    return KelPyCDatum_Fetch(self, key, 0);
}

PyObject *fetchRawMethod(PyObject *self, PyObject *args) {
    PyObject *key = nullptr;
    if (!PyArg_ParseTuple(args, "|O:fetch__RAW__", &key))
        return nullptr;
    return KelPyCDatum_Fetch(self, key, 1);
}

PyObject *storeMethod(PyObject *self, PyObject *args) {
    PyObject *value, *key = nullptr;
    if (!PyArg_ParseTuple(args, "O|O:store", &value, &key))
        return nullptr;
    if (KelPyCDatum_Store(self, value, key) < 0)
        return nullptr;
    return Py_NewRef(self);
}

// Only blocks the bridge allocated are released: any other address may be
// static, inside a block, or the C library's.
PyObject *freeMethod(PyObject *self, PyObject *) {
    ZNCFunEntry *entry = memoryEntry(self, "free");
    if (!entry)
        return nullptr;
    const char *type = KelPyCDatum_ElementType(entry->typeText);
    const char *problem = ZNAddr_Check(*type == 'v' ? "c" : type, entry->address);
    if (!problem && !ZNCData_IsBlockStart(entry->address))
        problem = "not a block allocated here";
    ZNDStrHolder err;
    if (!problem && ZNCData_Release(entry->address, err.get()))
        problem = err.c_str();
    if (problem) {
        PyErr_Format(PyExc_ValueError, "cannot free: %s", problem);
        return nullptr;
    }
    entry->address = nullptr;
    record(self)->flags &= ~KELPY_CDATUM_AUTO;
    return Py_NewRef(self);
}

PyObject *reallocMethod(PyObject *self, PyObject *args) {
    long long count = 0;
    if (!PyArg_ParseTuple(args, "|L:realloc", &count))
        return nullptr;
    if (count < 0) {
        PyErr_SetString(PyExc_ValueError, "negative count");
        return nullptr;
    }
    if (count > INT_MAX) {
        PyErr_SetString(PyExc_ValueError, "count too large");
        return nullptr;
    }
    ZNCFunEntry *entry = memoryEntry(self, "realloc");
    if (!entry)
        return nullptr;
    const char *type;
    char *address;
    long size;
    if (KelPyCDatum_Pointee(self, &type, &address, &size) < 0)
        return nullptr;
    const char *problem = nullptr;
    if (address && !(problem = ZNAddr_Check(*type == 'v' ? "c" : type, address)) &&
        !ZNCData_IsBlockStart(address))
        problem = "not a block allocated here";
    if (problem) {
        PyErr_Format(PyExc_ValueError, "cannot realloc: %s", problem);
        return nullptr;
    }
    ZNDStrHolder err;
    void *block = ZNCData_Reallocate(address, (size_t)size, count ? (size_t)count : 1, err.get());
    if (!block) {
        PyErr_Format(PyExc_MemoryError, "cannot realloc: %s", err.c_str());
        return nullptr;
    }
    entry->address = block;
    record(self)->count = (int)count;
    return Py_NewRef(self);
}

PyObject *offsetMethod(PyObject *self, PyObject *args) {
    long long n;
    if (!PyArg_ParseTuple(args, "L:offset", &n))
        return nullptr;
    ZNCFunEntry *entry = KelPyCDatum_Entry(self);
    if (!entry)
        return nullptr;
    if (!entry->address) {
        PyErr_SetString(PyExc_ValueError, "cannot offset NULL");
        return nullptr;
    }
    if (!memoryEntry(self, "offset"))
        return nullptr;
    const char *type;
    char *address;
    long size;
    if (KelPyCDatum_Pointee(self, &type, &address, &size) < 0)
        return nullptr;
    if (const char *problem = ZNAddr_Check(*type == 'v' ? "c" : type, address)) {
        PyErr_Format(PyExc_ValueError, "cannot offset: %s", problem);
        return nullptr;
    }
    long long offset;
    if (__builtin_mul_overflow(n, (long long)size, &offset)) {
        PyErr_SetString(PyExc_OverflowError, "offset too large");
        return nullptr;
    }
    entry->address = reinterpret_cast<void *>((uintptr_t)address + (uintptr_t)offset);
    return Py_NewRef(self);
}

PyDoc_STRVAR(kFetchDoc, "fetch($self, key=None, /)\n--\n\n"
                        "The value at the datum's address: with an int key the element at that\n"
                        "index; with a member path (\"a.b\" or (\"a\", \"b\")) a member of the\n"
                        "structure; an array datum without key gives all its elements.");
PyDoc_STRVAR(kFetchRawDoc, "fetch__RAW__($self, key=None, /)\n--\n\n"
                           "As fetch, an object staying its wrapper even when it is a string,\n"
                           "number, array or dictionary.");
PyDoc_STRVAR(kStoreDoc, "store($self, value, key=None, /)\n--\n\n"
                        "Converts value into the place that fetch(key) reads; returns the datum.\n"
                        "An auto datum at NULL allocates its memory first.");
PyDoc_STRVAR(kFreeDoc, "free($self, /)\n--\n\n"
                       "Releases the block at the datum's address and sets the address to 0;\n"
                       "returns the datum.  Registry names, functions and constants are refused.");
PyDoc_STRVAR(kReallocDoc, "realloc($self, count=0, /)\n--\n\n"
                          "Resizes the block to count elements (one for 0), or allocates one at\n"
                          "a NULL address; sets the datum's address and length; returns it.");
PyDoc_STRVAR(kOffsetDoc, "offset($self, n, /)\n--\n\n"
                         "Moves this datum's own address by n elements and returns it (d + n\n"
                         "makes a new datum instead).");

PyMethodDef sPtrMethods[] = {
    {"fetch", fetchMethod, METH_VARARGS, kFetchDoc},
    {"fetch__RAW__", fetchRawMethod, METH_VARARGS, kFetchRawDoc},
    {"store", storeMethod, METH_VARARGS, kStoreDoc},
    {"free", freeMethod, METH_NOARGS, kFreeDoc},
    {"realloc", reallocMethod, METH_VARARGS, kReallocDoc},
    {"offset", offsetMethod, METH_VARARGS, kOffsetDoc},
    {nullptr, nullptr, 0, nullptr},
};

const char *nameText(PyObject *name) {
    const char *text = PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    if (!text && !PyErr_Occurred())
        PyErr_SetString(PyExc_TypeError, "attribute name must be a string");
    return text;
}

// The attributes every datum has; null without an error when `text` is none of them.
PyObject *commonAttribute(PyObject *self, ZNCFunEntry *entry, const char *text, PyObject *name) {
    if (is(text, {"type", "typeof"}))
        return KelPyTypeObject_New(nullptr, entry->typeText);
    if (strcmp(text, "encoding") == 0)
        return PyUnicode_FromString(entry->typeText ? entry->typeText : "");
    if (is(text, {"size", "sizeof"}))
        return PyLong_FromLong(ZNType_Size(entry->typeText));
    if (is(text, {"addr", "addrof", "address"}))
        return PyLong_FromUnsignedLong((unsigned long)(uintptr_t)entry->address);
    if (strncmp(text, "__", 2) == 0) // Python's own names
        return PyObject_GenericGetAttr(self, name);
    return nullptr;
}

} // namespace

extern "C" PyObject *KelPyCDatum_GenericGetAttr(PyObject *self, PyObject *name) {
    const char *text = nameText(name);
    if (!text)
        return nullptr;
    ZNCFunEntry *entry = KelPyCDatum_Entry(self);
    if (!entry)
        return nullptr;
    if (PyObject *value = commonAttribute(self, entry, text, name))
        return value;
    if (PyErr_Occurred())
        return nullptr;
    if (Py_TYPE(self)->tp_getattro != KelPyCDatum_GenericGetAttr)
        return Py_TYPE(self)->tp_getattro(self, name);
    PyErr_SetObject(PyExc_AttributeError, name);
    return nullptr;
}

extern "C" PyObject *KelPyCDatum_PtrGetAttr(PyObject *self, PyObject *name) {
    const char *text = nameText(name);
    if (!text)
        return nullptr;
    for (PyMethodDef *def = sPtrMethods; def->ml_name; def++)
        if (strcmp(text, def->ml_name) == 0)
            return PyCFunction_New(def, self);
    ZNCFunEntry *entry = KelPyCDatum_Entry(self);
    if (!entry)
        return nullptr;
    if (Py_TYPE(self) != &KelPyCPtrDatum_Type)
        return Py_TYPE(self)->tp_getattro(self, name);
    if (is(text, {"length", "cnt"}))
        return PyLong_FromLong(record(self)->count);
    if (is(text, {"deref", "val"}))
        return KelPyCDatum_Fetch(self, nullptr, 0);
    if (is(text, {"deref__RAW__", "val__RAW__"}))
        return KelPyCDatum_Fetch(self, nullptr, 1);
    if (strcmp(text, "auto") == 0)
        return PyLong_FromLong((record(self)->flags & KELPY_CDATUM_AUTO) ? 1 : 0);
    if (PyObject *value = commonAttribute(self, entry, text, name))
        return value;
    if (!PyErr_Occurred())
        PyErr_SetObject(PyExc_AttributeError, name);
    return nullptr;
}

extern "C" int KelPyCDatum_PtrSetAttr(PyObject *self, PyObject *name, PyObject *value) {
    const char *text = nameText(name);
    if (!text)
        return -1;
    if (!KelPyCDatum_Entry(self))
        return -1;
    if (!value) {
        PyErr_Format(PyExc_AttributeError, "cannot delete %s", text);
        return -1;
    }
    if (is(text, {"length", "cnt"})) {
        if (!PyLong_Check(value)) {
            PyErr_SetString(PyExc_TypeError, "count is not an int value");
            return -1;
        }
        long long count = PyLong_AsLongLong(value);
        if (count == -1 && PyErr_Occurred())
            PyErr_Clear(), count = -1;
        if (count < 0 || count > INT_MAX) {
            PyErr_SetString(PyExc_ValueError, "count must be positive int");
            return -1;
        }
        record(self)->count = (int)count;
        return 0;
    }
    if (strcmp(text, "auto") == 0) {
        int truth = PyObject_IsTrue(value);
        if (truth < 0)
            return -1;
        if (truth)
            record(self)->flags |= KELPY_CDATUM_AUTO;
        else
            record(self)->flags &= ~KELPY_CDATUM_AUTO;
        return 0;
    }
    if (is(text, {"deref", "val"}))
        return KelPyCDatum_Store(self, value, nullptr);
    PyErr_SetObject(PyExc_AttributeError, name);
    return -1;
}
