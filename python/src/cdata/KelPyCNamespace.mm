// The C namespace object `C`: C.name is a datum bound to the registry
// entry of that name, C.name = datum defines the name, C(type[, address])
// makes an anonymous datum, load and save read and write .cfun files.
#include "cdata/KelPyCDatumPrivate.h"
#include "send/KelPySend.h"
#include "objects/KelPyObjects.h"
#include "convert/KelPyConvertPrivate.h"
#include "cdata/KelPyCTypes.h"

#include <KelCore/ZNId.h>
#include <KelCore/ZNParse.h>
#include <KelCore/ZNType.h>
#include <KelCore/ZNUnparse.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

KELPY_TYPE_RECORD(sCType)

PyObject *load(PyObject *, PyObject *args) {
    const char *path;
    if (!PyArg_ParseTuple(args, "s:load", &path))
        return nullptr;
    ZNDStrHolder err;
    if (ZNCFun_LoadFiles(err.get()) || ZNCFun_LoadFile(path, err.get())) {
        KelPy_RaiseErrorStr(err.get());
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject *save(PyObject *, PyObject *args) {
    const char *path;
    if (!PyArg_ParseTuple(args, "s:save", &path))
        return nullptr;
    FILE *file = fopen(path, "w");
    if (!file) {
        PyErr_Format(PyExc_OSError, "could not open file \"%s\" for writing", path);
        return nullptr;
    }
    ZNCFun_Dump(file, 0);
    fclose(file);
    Py_RETURN_NONE;
}

PyDoc_STRVAR(kLoadDoc, "load($self, path, /)\n--\n\n"
                       "Reads the .cfun declaration file path into the C-function registry.");
PyDoc_STRVAR(kSaveDoc, "save($self, path, /)\n--\n\n"
                       "Writes every entry of the C-function registry to the .cfun file path.");
PyDoc_STRVAR(kTypeDoc, "C namespace\n\n"
                       "KelPy.C names C data: C.name is the registry entry name as a datum\n"
                       "(C.strlen(\"abc\") calls a declared function; a class name gives the\n"
                       "class).  C(type, address) makes a datum of type (a KelPy.Type object, an\n"
                       "encoding, a registry name) at address (an int, a datum, a symbol name,\n"
                       "\"0x...\"); C(obj) shows an object's instance variables as a structure.\n"
                       "C.name = datum gives a datum a registry name.  C.load(path) and\n"
                       "C.save(path) read and write .cfun files; C.__members__ lists the\n"
                       "registry.");

PyMethodDef sMethods[] = {
    {"load", load, METH_VARARGS, kLoadDoc},
    {"save", save, METH_VARARGS, kSaveDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyObject *getAttr(PyObject *self, PyObject *name) {
    const char *text = PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    if (!text) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "attribute name must be a string");
        return nullptr;
    }
    for (PyMethodDef *def = sMethods; def->ml_name; def++)
        if (strcmp(text, def->ml_name) == 0)
            return PyCFunction_New(def, self);
    if (strcmp(text, "__members__") == 0) {
        ZNDStrHolder names;
        ZNList_CFuns(0, nullptr, names.get());
        return KelPy_SplitWords(names.c_str(), 0, 0);
    }
    // Python's special names (__class__, __doc__, __name__ that help() asks
    // for) are no C names.
    size_t length = strlen(text);
    if (length > 4 && strncmp(text, "__", 2) == 0 && strcmp(text + length - 2, "__") == 0)
        return PyObject_GenericGetAttr(self, name);
    if (Class cls = objc_getClass(text)) {
        ZNDStrHolder err;
        PyObject *value = KelPy_ValueFromId((id)cls, err.get());
        if (!value && !PyErr_Occurred())
            KelPy_RaiseErrorStr(err.get());
        return value;
    }
    const char *end = ZNText_SkipIdentifier(text, 0);
    if (end != text && !*end)
        return KelPyCDatum_NewNamed(text);
    PyErr_SetObject(PyExc_AttributeError, name);
    return nullptr;
}

int setAttr(PyObject *, PyObject *name, PyObject *value) {
    if (!value) {
        KelPy_RaiseError("cannot remove registered C datum");
        return -1;
    }
    if (!KelPyCDatum_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "illegal type in C symbol assignment");
        return -1;
    }
    const char *text = PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    if (!text)
        return -1;
    const char *end = ZNText_SkipIdentifier(text, 0);
    if (end == text || *end) {
        PyErr_Format(PyExc_AttributeError, "illegal C datum name \"%.50s\"", text);
        return -1;
    }
    ZNCFunEntry *entry = KelPyCDatum_Entry(value);
    if (!entry)
        return -1;
    if (entry->name && strcmp(entry->name, text) == 0)
        return 0;
    // The registry keeps texts of its own: the entry may belong to the value.
    std::string type = entry->typeText ? entry->typeText : "";
    std::string symbol = entry->symbol ? entry->symbol : "";
    ZNDStrHolder err;
    if (!ZNCFun_Define(entry->kind, text, type.c_str(), entry->symbol ? symbol.c_str() : nullptr,
                       entry->address, err.get())) {
        KelPy_RaiseErrorStr(err.get());
        return -1;
    }
    return 0;
}

// The encoding of a type object (duck-typed: its `encoding` attribute), or empty.
bool typeObjectEncoding(PyObject *value, std::string *out) {
    if (!strstr(Py_TYPE(value)->tp_name, "TypeObject"))
        return false;
    PyObject *encoding = PyObject_GetAttrString(value, "encoding");
    const char *text = encoding && PyUnicode_Check(encoding) ? PyUnicode_AsUTF8(encoding) : nullptr;
    if (text)
        *out = text;
    Py_XDECREF(encoding);
    if (!text)
        PyErr_Clear();
    return text != nullptr;
}

bool isMethodObject(PyObject *value) { return strcmp(Py_TYPE(value)->tp_name, "KelPyMethod") == 0; }

// The address argument: a symbol into *symbol, or an address; false with the error.
bool readAddress(PyObject *value, std::string *symbol, void **address) {
    *address = nullptr;
    if (!value || value == Py_None)
        return true;
    if (KelPyCDatum_Check(value)) {
        ZNCFunEntry *entry = KelPyCDatum_Entry(value);
        if (!entry)
            return false;
        *address = entry->address;
        return true;
    }
    if (PyLong_Check(value)) {
        *address = PyLong_AsVoidPtr(value);
        return !PyErr_Occurred();
    }
    if (PyUnicode_Check(value)) {
        const char *text = PyUnicode_AsUTF8(value);
        if (!text)
            return false;
        // [module::]name
        const char *start = text;
        const char *end = ZNText_SkipIdentifier(start, 0);
        if (end != start && end[0] == ':' && end[1] == ':')
            end = ZNText_SkipIdentifier(end + 2, 0);
        else if (end != start && end[0] == ':')
            end = ZNText_SkipIdentifier(end + 1, 0);
        if (end != start && !*end && !(text[0] == '0' && text[1] == 'x')) {
            *symbol = text;
            return true;
        }
        size_t digits =
            text[0] == '0' && text[1] == 'x' ? strspn(text + 2, "0123456789abcdefABCDEF") : 0;
        if (digits == 0 || digits > 16 || text[2 + digits]) {
            PyErr_SetString(PyExc_ValueError, "illegal address");
            return false;
        }
        *address = reinterpret_cast<void *>(ZNId_ParseHex(text, nullptr, 1));
        return true;
    }
    PyErr_SetString(PyExc_TypeError, "illegal value type for address argument");
    return false;
}

PyObject *call(PyObject *, PyObject *args, PyObject *keywords) {
    if (keywords && PyDict_GET_SIZE(keywords)) {
        PyErr_SetString(PyExc_TypeError, "C() takes no keyword arguments");
        return nullptr;
    }
    PyObject *typeArg, *addressArg = nullptr;
    if (!PyArg_ParseTuple(args, "O|O:C", &typeArg, &addressArg))
        return nullptr;
    bool hasAddress = addressArg != nullptr;
    std::string encoding;
    void *objectAddress = nullptr;
    if (typeObjectEncoding(typeArg, &encoding)) {
        const char *element = KelPyCDatum_ElementType(encoding.c_str());
        encoding = *element == '<' ? std::string(element) : "^" + encoding;
    } else if (PyErr_Occurred()) {
        return nullptr;
    } else if (!hasAddress && isMethodObject(typeArg)) {
        return KelPyMethod_MakeCFunDatum(typeArg, -1);
    } else if (!hasAddress && KelPyCDatum_Check(typeArg)) {
        return KelPyCDatum_Copy(typeArg);
    } else if (PyUnicode_Check(typeArg)) {
        const char *name = PyUnicode_AsUTF8(typeArg);
        if (!name)
            return nullptr;
        PyObject *named = KelPyCDatum_NewNamed(name);
        if (!named || !hasAddress)
            return named;
        ZNCFunEntry *entry = KelPyCDatum_Entry(named);
        if (entry)
            encoding = entry->typeText ? entry->typeText : "";
        Py_DECREF(named);
        if (!entry)
            return nullptr;
        const char *element = KelPyCDatum_ElementType(encoding.c_str());
        if (*element != '<')
            encoding = "^" + encoding;
    } else {
        ZNDStrHolder err;
        id object = KelPy_IdForObject(typeArg, err.get());
        if (object == ZNID_FAILED || !object) {
            PyErr_Clear();
            PyErr_SetString(PyExc_TypeError, "illegal value type for type argument");
            return nullptr;
        }
        ZNDStrHolder layout;
        if (ZNIvar_StructEncoding(object_getClass(object), layout.get())) {
            PyErr_Format(PyExc_TypeError, "no instance layout for %s", object_getClassName(object));
            return nullptr;
        }
        encoding = std::string("^") + layout.c_str();
        objectAddress = (void *)object;
    }
    std::string symbol;
    void *address = objectAddress;
    if (hasAddress && !readAddress(addressArg, &symbol, &address))
        return nullptr;
    if (!symbol.empty())
        return KelPyCDatum_NewAnonymous(encoding.c_str(), symbol.c_str());
    return KelPyCDatum_NewAt(encoding.c_str(), address);
}

} // namespace

extern "C" PyObject *KelPyC_New(void) {
    if (!(sCType.tp_flags & Py_TPFLAGS_READY)) {
        sCType.tp_name = "KelPyC";
        sCType.tp_doc = kTypeDoc;
        sCType.tp_basicsize = sizeof(PyObject);
        sCType.tp_flags = Py_TPFLAGS_DEFAULT;
        sCType.tp_getattro = getAttr;
        sCType.tp_setattro = setAttr;
        sCType.tp_call = call;
        if (PyType_Ready(&sCType) < 0 || KelPyCDatum_Ready() < 0)
            return nullptr;
    }
    return PyObject_New(PyObject, &sCType);
}
