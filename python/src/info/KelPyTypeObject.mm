// C type objects: a C type by its declaration text and its encoding, with
// its size, alignment and spellings, and the allocation of C data of it.
#include "cdata/KelPyCTypes.h"
#include "interp/KelPyGuard.h"
#include "info/KelPyInfo.h"

#include <KelCore/Bridge/ZNCDataBlocks.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNType.h>
#include <KelCore/ZNUnparse.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

struct TypeObject {
    PyObject_HEAD char *text; // owned; null until asked for
    char *encoding;           // owned: one type, or "?"
};

TypeObject *asType(PyObject *self) { return reinterpret_cast<TypeObject *>(self); }

char *copyText(const char *text, size_t length) {
    char *copy = static_cast<char *>(malloc(length + 1));
    if (copy) {
        memcpy(copy, text, length);
        copy[length] = 0;
    }
    return copy;
}

bool is(const char *name, std::initializer_list<const char *> names) {
    for (const char *candidate : names)
        if (strcmp(name, candidate) == 0)
            return true;
    return false;
}

// One valid type with nothing after it, or "?".
bool isOneType(const char *encoding) {
    if (strcmp(encoding, "?") == 0)
        return true;
    return ZNType_IsValid(encoding) && *ZNType_Skip(encoding) == 0;
}

PyObject *allocate(PyObject *self, PyObject *args, bool owning) {
    KelPy_EnterThread();
    int count = 0;
    if (!PyArg_ParseTuple(args, owning ? "|i:Type" : "|i:malloc", &count))
        return nullptr;
    if (count < 0) {
        PyErr_SetString(PyExc_ValueError, "negative count");
        return nullptr;
    }
    const char *encoding = asType(self)->encoding;
    const char *element = ZNType_SkipQualifiers(ZNType_SkipName(encoding));
    long size = *element == 'v' && PyTuple_GET_SIZE(args) ? 1 : -1;
    if (size < 0 && *element != '?' && *element != 'v' && ZNType_IsValid(element))
        size = ZNType_Size(element);
    if (size <= 0) {
        PyErr_Format(PyExc_ValueError, "cannot malloc; type size \"%s\" is not known", element);
        return nullptr;
    }
    ZNDStrHolder err;
    void *block = ZNCData_Allocate((size_t)size, count > 1 ? (size_t)count : 1, err.get());
    if (!block) {
        PyErr_Format(PyExc_MemoryError, "cannot malloc: %s", err.c_str());
        return nullptr;
    }
    PyObject *datum = KelPyCDatum_NewPointee(element, block, count);
    if (datum && owning && PyObject_SetAttrString(datum, "auto", Py_True) < 0)
        Py_CLEAR(datum); // the datum frees nothing it does not own
    if (!datum)
        ZNCData_Release(block, nullptr);
    return datum;
}

PyObject *mallocMethod(PyObject *self, PyObject *args) { return allocate(self, args, false); }

PyObject *call(PyObject *self, PyObject *args, PyObject *keywords) {
    if (keywords && PyDict_GET_SIZE(keywords)) {
        PyErr_SetString(PyExc_TypeError, "a type takes no keyword arguments");
        return nullptr;
    }
    return allocate(self, args, true);
}

PyDoc_STRVAR(kMallocDoc,
             "malloc($self, count=0, /)\n--\n\n"
             "A C datum at new zero-filled memory for count elements of the type (one\n"
             "for 0).  The memory is the caller's to free (d.free()); calling the type,\n"
             "t(count), gives a datum that frees it when it goes.");
PyDoc_STRVAR(kTypeObjectDoc,
             "Type object\n\n"
             "A C type (KelPy.Type.int, KelPy.Type(\"struct { int a; }\")): str() is its\n"
             "C text; attributes encoding, string (the C text), size, align,\n"
             "expanded (typedef names spelled out) and pretty.  t(count) allocates\n"
             "count elements as a C datum that owns its memory; t.malloc(count) one\n"
             "that does not.  Types compare by encoding.");

PyMethodDef sMethods[] = {
    {"malloc", mallocMethod, METH_VARARGS, kMallocDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyObject *unparsed(TypeObject *t, int flags) {
    ZNDStrHolder text;
    int failed = 1;
    KelPyGuard guarded;
    id raised =
        guarded.run([&] { failed = ZNUnparse_Type(KelPy_Lang, t->encoding, text.get(), flags); });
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

PyObject *getattro(PyObject *self, PyObject *name) {
    KelPy_EnterThread();
    PyObject *found = nullptr;
    const char *text = KelPy_NameAfterGenericAttr(self, name, &found);
    if (!text)
        return found;
    TypeObject *t = asType(self);
    if (strcmp(text, "encoding") == 0)
        return PyUnicode_FromString(t->encoding);
    if (is(text, {"string", "type", "typeof"})) {
        const char *ctext = KelPyTypeObject_CText(self);
        return ctext ? PyUnicode_FromString(ctext) : nullptr;
    }
    if (is(text, {"size", "sizeof"}))
        return PyLong_FromLong(ZNType_Size(t->encoding));
    if (is(text, {"align", "alignof"}))
        return PyLong_FromLong(ZNType_Alignment(t->encoding));
    if (is(text, {"expanded", "expand", "long"}))
        return unparsed(t, ZNUNPARSE_EXPAND | ZNUNPARSE_PRETTY);
    if (strcmp(text, "pretty") == 0)
        return unparsed(t, ZNUNPARSE_PRETTY);
    PyErr_SetObject(PyExc_AttributeError, name);
    return nullptr;
}

PyObject *str(PyObject *self) {
    const char *text = KelPyTypeObject_CText(self);
    return text ? PyUnicode_FromString(text) : nullptr;
}

PyObject *repr(PyObject *self) {
    const char *text = KelPyTypeObject_CText(self);
    if (!text)
        return nullptr;
    const char *prefix = KelPy_ModulePrefix("Type");
    if (KelPy_IsIdentifier(text, 0))
        return PyUnicode_FromFormat("%sType.%s", prefix, text);
    if (strchr(text, '\n'))
        return PyUnicode_FromFormat("%sType(\"\"\"%s\"\"\")", prefix, text);
    return PyUnicode_FromFormat("%sType(\"%s\")", prefix, text);
}

// The same object is equal; type objects compare by encoding; anything
// else is less.
PyObject *richcompare(PyObject *self, PyObject *other, int op) {
    int order = -1;
    if (self == other)
        order = 0;
    else if (KelPyTypeObject_Check(other))
        order = strcmp(asType(self)->encoding, asType(other)->encoding);
    order = order < 0 ? -1 : order > 0 ? 1 : 0;
    Py_RETURN_RICHCOMPARE(order, 0, op);
}

void dealloc(PyObject *self) {
    TypeObject *t = asType(self);
    free(t->text);
    free(t->encoding);
    Py_TYPE(self)->tp_free(self);
}

KELPY_TYPE_RECORD(sType)

int ready() {
    if (sType.tp_flags & Py_TPFLAGS_READY)
        return 0;
    sType.tp_name = "KelPy.KelPyTypeObject";
    sType.tp_doc = kTypeObjectDoc;
    sType.tp_basicsize = sizeof(TypeObject);
    sType.tp_flags = Py_TPFLAGS_DEFAULT;
    sType.tp_dealloc = dealloc;
    sType.tp_getattro = getattro;
    sType.tp_richcompare = richcompare;
    sType.tp_repr = repr;
    sType.tp_str = str;
    sType.tp_call = call;
    sType.tp_methods = sMethods;
    return PyType_Ready(&sType);
}

} // namespace

// A type object of trusted parts (encodings the runtime gave): no checks.
extern "C" PyObject *KelPyTypeObject_Make(const char *text, const char *encoding,
                                          size_t encodingLength) {
    if (ready() < 0)
        return nullptr;
    char *textCopy = text ? copyText(text, strlen(text)) : nullptr;
    char *encodingCopy = copyText(encoding, encodingLength);
    TypeObject *t =
        (!text || textCopy) && encodingCopy ? PyObject_New(TypeObject, &sType) : nullptr;
    if (!t) {
        free(textCopy);
        free(encodingCopy);
        return PyErr_Occurred() ? nullptr : PyErr_NoMemory();
    }
    t->text = textCopy;
    t->encoding = encodingCopy;
    return reinterpret_cast<PyObject *>(t);
}

extern "C" PyObject *KelPyTypeObject_New(const char *text, const char *encoding) {
    if (!encoding && text) {
        ZNDStrHolder parsed;
        if (KelPy_ParseCType(text, parsed.get())) {
            PyErr_Format(PyExc_ValueError, "illegal type: %s", parsed.c_str());
            return nullptr;
        }
        if (!isOneType(parsed.c_str())) {
            PyErr_Format(PyExc_ValueError, "illegal type: \"%s\" is not one type", text);
            return nullptr;
        }
        return KelPyTypeObject_Make(text, parsed.c_str(), parsed.length());
    }
    if (!encoding)
        encoding = "?";
    if (!isOneType(encoding)) {
        PyErr_SetString(PyExc_ValueError, "illegal type encoding");
        return nullptr;
    }
    return KelPyTypeObject_Make(text, encoding, strlen(encoding));
}

extern "C" int KelPyTypeObject_Check(PyObject *value) {
    return value && ready() == 0 && PyObject_TypeCheck(value, &sType);
}

extern "C" const char *KelPyTypeObject_CText(PyObject *self) {
    TypeObject *t = asType(self);
    if (t->text)
        return t->text;
    ZNDStrHolder text;
    int failed = 1;
    KelPyGuard guarded;
    id raised = guarded.run([&] { failed = ZNType_ToCText(KelPy_Lang, t->encoding, text.get()); });
    if (raised) {
        KelPy_ErrorFromException(raised);
        return nullptr;
    }
    if (failed) {
        KelPy_RaiseErrorStr(text.get());
        return nullptr;
    }
    if (!(t->text = copyText(text.c_str(), text.length()))) {
        PyErr_NoMemory();
        return nullptr;
    }
    return t->text;
}

extern "C" const char *KelPyTypeObject_Encoding(PyObject *self) { return asType(self)->encoding; }

extern "C" int KelPy_ParseCType(const char *text, ZNDStr *out) {
    int failed = 1;
    KelPyGuard guarded;
    id raised = guarded.run([&] { failed = ZNCDecl_ParseParams(KelPy_Lang, text, out); });
    if (raised) {
        ZNDStr_SetLength(out, 0);
        ZNDStr_Append(out, "the parser raised an exception", -1);
        return 1;
    }
    return failed ? 1 : 0;
}
