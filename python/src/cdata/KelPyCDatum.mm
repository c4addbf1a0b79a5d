// C datums: the record and its three types (generic, function, data), the
// constructors, resolution against the C-function registry, printed forms,
// comparison and deallocation.
#include "cdata/KelPyCDatumPrivate.h"
#include "cdata/KelPyCTypes.h"

#include <KelCore/Bridge/ZNCDataBlocks.h>
#include <KelCore/ZNType.h>

#include <cstdlib>
#include <cstring>

extern "C" {
KELPY_TYPE_RECORD(KelPyCDatum_Type)
KELPY_TYPE_RECORD(KelPyCFunDatum_Type)
KELPY_TYPE_RECORD(KelPyCPtrDatum_Type)
}

namespace {

PyNumberMethods sNumber;
PySequenceMethods sSequence;
PyMappingMethods sMapping;

KelPyCDatumRecord *record(PyObject *self) { return reinterpret_cast<KelPyCDatumRecord *>(self); }

PyObject *newDatum(PyTypeObject *type) {
    if (!(type->tp_flags & Py_TPFLAGS_READY) && KelPyCDatum_Ready() < 0)
        return nullptr;
    KelPyCDatumRecord *datum = PyObject_New(KelPyCDatumRecord, type);
    if (!datum)
        return nullptr;
    datum->name = nullptr;
    datum->entry = nullptr;
    datum->generation = 0;
    datum->flags = 0;
    datum->count = 0;
    return reinterpret_cast<PyObject *>(datum);
}

PyTypeObject *typeForKind(int kind) {
    return kind == ZNCFUN_FUNCTION ? &KelPyCFunDatum_Type : &KelPyCPtrDatum_Type;
}

void dealloc(PyObject *self) {
    KelPyCDatumRecord *datum = record(self);
    if (datum->name) {
        free(datum->name);
    } else if (datum->entry) {
        // Only a block the bridge handed out is released.
        if ((datum->flags & KELPY_CDATUM_AUTO) && ZNCData_IsBlockStart(datum->entry->address))
            ZNCData_Release(datum->entry->address, nullptr);
        ZNCFun_FreeEntry(datum->entry);
    }
    PyObject_Free(self);
}

PyObject *repr(PyObject *self) {
    KelPyCDatumRecord *datum = record(self);
    if (datum->name)
        return PyUnicode_FromFormat("%sC.%s", KelPy_ModulePrefix("C"), datum->name);
    ZNCFunEntry *entry = datum->entry;
    bool function = entry->kind == ZNCFUN_FUNCTION;
    const char *text = entry->typeText ? entry->typeText : "?";
    std::string type;
    if (!function)
        type = std::string("^") + text;
    else if (text[0] == '<')
        type = text;
    else
        type = std::string("<") + text + ">";
    char place[40];
    const char *where = entry->symbol;
    if (!where) {
        snprintf(place, sizeof place, "0x%lx", (unsigned long)(uintptr_t)entry->address);
        where = place;
    }
    const char *star = (datum->flags & KELPY_CDATUM_AUTO) ? "*" : "";
    if (datum->count && !function)
        return PyUnicode_FromFormat("<CDatum%s: %s@%s[%d]>", star, type.c_str(), where,
                                    datum->count);
    return PyUnicode_FromFormat("<CDatum%s: %s@%s>", star, type.c_str(), where);
}

// -1, 0 or 1 in the datums' order.
int compare(PyObject *a, PyObject *b) {
    if (a == b)
        return 0;
    if (!KelPyCDatum_Check(b))
        return -1;
    ZNCFunEntry *first = KelPyCDatum_Entry(a);
    ZNCFunEntry *second = first ? KelPyCDatum_Entry(b) : nullptr;
    if (!second) {
        PyErr_Clear();
        return -1;
    }
    const char *t1 = first->typeText ? first->typeText : "";
    const char *t2 = second->typeText ? second->typeText : "";
    if (strcmp(t1, t2) == 0 && first->address == second->address)
        return 0;
    return (uintptr_t)first->address >= (uintptr_t)second->address ? 1 : -1;
}

PyObject *richCompare(PyObject *a, PyObject *b, int op) {
    if (!KelPyCDatum_Check(a))
        Py_RETURN_NOTIMPLEMENTED;
    int c = compare(a, b);
    Py_RETURN_RICHCOMPARE(c, 0, op);
}

PyObject *genericCall(PyObject *self, PyObject *args, PyObject *keywords) {
    if (!KelPyCDatum_Entry(self))
        return nullptr;
    if (Py_TYPE(self) == &KelPyCFunDatum_Type)
        return KelPyCDatum_FunCall(self, args, keywords);
    PyErr_SetString(PyExc_TypeError, "call of non-function");
    return nullptr;
}

int genericSetAttr(PyObject *self, PyObject *name, PyObject *value) {
    if (!KelPyCDatum_Entry(self))
        return -1;
    if (Py_TYPE(self)->tp_setattro && Py_TYPE(self)->tp_setattro != genericSetAttr)
        return Py_TYPE(self)->tp_setattro(self, name, value);
    PyErr_SetObject(PyExc_AttributeError, name);
    return -1;
}

void fillShared(PyTypeObject *type, const char *name, const char *doc) {
    type->tp_name = name;
    type->tp_doc = doc;
    type->tp_basicsize = sizeof(KelPyCDatumRecord);
    type->tp_flags = Py_TPFLAGS_DEFAULT;
    type->tp_dealloc = dealloc;
    type->tp_repr = repr;
    type->tp_richcompare = richCompare;
    type->tp_as_number = &sNumber;
    type->tp_as_sequence = &sSequence;
    type->tp_as_mapping = &sMapping;
}

ZNCFunEntry *newEntry(int kind, const char *type, size_t length, const char *symbol,
                      void *address) {
    std::string text(type, length);
    return ZNCFun_NewEntry(kind, nullptr, text.c_str(), symbol, address);
}

} // namespace

namespace {

PyDoc_STRVAR(kGenericDoc,
             "Generic C datum\n\n"
             "A C function, global, constant or piece of typed memory, resting on an\n"
             "entry of the C-function registry: KelPy.C.strlen names one, KelPy.C(type,\n"
             "address) makes one.  Its first use looks the entry up and makes it a\n"
             "KelPyCFunDatum (a function) or a KelPyCPtrDatum (data).  Every datum has\n"
             "type, encoding, size and addr.");
PyDoc_STRVAR(kFunctionDoc,
             "C Function\n\n"
             "A C function of the registry: calling it converts the arguments by its\n"
             "prototype, calls it and converts the result (KelPy.C.strlen(\"abc\")).\n"
             "Attributes: type, encoding (the prototype), size, addr.");
PyDoc_STRVAR(kDataDoc, "C Pointer\n\n"
                       "Typed C data at an address: d.val (or d.deref) reads and writes the\n"
                       "value, d[i] an element, d.fetch(\"a.b\") a structure member; len(d) and\n"
                       "slices cover an array datum's length elements; d + n is a datum n\n"
                       "elements further.  Its methods (fetch, fetch__RAW__, store, free,\n"
                       "realloc, offset) are found by name: help(d.fetch).\n"
                       "\n"
                       "Attributes: val, deref, length (settable), auto (settable: the datum\n"
                       "frees the memory it points at when it goes), type, encoding, size, addr.");

} // namespace

extern "C" int KelPyCDatum_Ready(void) {
    if (KelPyCPtrDatum_Type.tp_flags & Py_TPFLAGS_READY)
        return 0;
    KelPyCDatum_FillNumberSlots(&sNumber);
    KelPyCDatum_FillAccessSlots(&sSequence, &sMapping);
    fillShared(&KelPyCDatum_Type, "KelPyCDatum", kGenericDoc);
    KelPyCDatum_Type.tp_getattro = KelPyCDatum_GenericGetAttr;
    KelPyCDatum_Type.tp_setattro = genericSetAttr;
    KelPyCDatum_Type.tp_call = genericCall;
    fillShared(&KelPyCFunDatum_Type, "KelPyCFunDatum", kFunctionDoc);
    KelPyCFunDatum_Type.tp_getattro = KelPyCDatum_GenericGetAttr;
    KelPyCFunDatum_Type.tp_call = KelPyCDatum_FunCall;
    fillShared(&KelPyCPtrDatum_Type, "KelPyCPtrDatum", kDataDoc);
    KelPyCPtrDatum_Type.tp_getattro = KelPyCDatum_PtrGetAttr;
    KelPyCPtrDatum_Type.tp_setattro = KelPyCDatum_PtrSetAttr;
    if (PyType_Ready(&KelPyCDatum_Type) < 0 || PyType_Ready(&KelPyCFunDatum_Type) < 0 ||
        PyType_Ready(&KelPyCPtrDatum_Type) < 0)
        return -1;
    return 0;
}

extern "C" int KelPyCDatum_Check(PyObject *value) {
    PyTypeObject *type = Py_TYPE(value);
    return type == &KelPyCDatum_Type || type == &KelPyCFunDatum_Type ||
           type == &KelPyCPtrDatum_Type;
}

const char *KelPyCDatum_ElementType(const char *typeText) {
    return ZNType_SkipQualifiers(ZNType_SkipName(typeText ? typeText : "v"));
}

extern "C" ZNCFunEntry *KelPyCDatum_Entry(PyObject *self) {
    KelPyCDatumRecord *datum = record(self);
    ZNDStrHolder err;
    if (!datum->entry || (datum->name && datum->generation < ZNCFun_Generation)) {
        int generation = ZNCFun_Generation;
        ZNCFunEntry *entry = ZNCFun_Lookup(datum->name, 1, err.get());
        if (!entry) {
            if (strstr(err.c_str(), "is not registered"))
                PyErr_Format(KelPyError, "no datum \"%.50s\"", datum->name);
            else
                KelPy_RaiseErrorStr(err.get());
            return nullptr;
        }
        datum->entry = entry;
        datum->generation = generation;
    }
    if (ZNCFun_Resolve(datum->entry, err.get())) {
        KelPy_RaiseErrorStr(err.get());
        return nullptr;
    }
    PyTypeObject *type = typeForKind(datum->entry->kind);
    if (Py_TYPE(self) != type) {
        Py_SET_TYPE(self, type);
        if (type == &KelPyCFunDatum_Type)
            datum->count = 0;
    }
    return datum->entry;
}

extern "C" PyObject *KelPyCDatum_NewNamed(const char *name) {
    PyObject *self = newDatum(&KelPyCDatum_Type);
    if (!self)
        return nullptr;
    record(self)->name = strdup(name);
    if (!record(self)->name) {
        Py_DECREF(self);
        return PyErr_NoMemory();
    }
    return self;
}

extern "C" PyObject *KelPyCDatum_Copy(PyObject *value) {
    KelPyCDatumRecord *from = record(value);
    if (from->name) {
        PyObject *copy = KelPyCDatum_NewNamed(from->name);
        if (copy) {
            Py_SET_TYPE(copy, Py_TYPE(value));
            record(copy)->entry = from->entry;
            record(copy)->generation = from->generation;
            record(copy)->count = from->count;
        }
        return copy;
    }
    PyObject *copy = newDatum(Py_TYPE(value));
    if (!copy)
        return nullptr;
    ZNCFunEntry *e = from->entry;
    record(copy)->entry = ZNCFun_NewEntry(e->kind, e->name, e->typeText, e->symbol, e->address);
    record(copy)->count = from->count;
    return copy;
}

extern "C" PyObject *KelPyCDatum_NewAnonymous(const char *encoding, const char *symbol) {
    const char *type = KelPyCDatum_ElementType(encoding);
    ZNCFunEntry *entry = nullptr;
    if (type[0] == '<' && ZNType_IsValid(type)) {
        entry = ZNCFun_NewEntry(ZNCFUN_FUNCTION, nullptr, type, symbol, nullptr);
    } else if (type[0] == '^' && type[1] && ZNType_IsValid(type)) {
        const char *pointee = type + 1;
        entry = newEntry(ZNCFUN_GLOBAL, pointee, (size_t)(ZNType_Skip(pointee) - pointee), symbol,
                         nullptr);
    } else {
        PyErr_SetString(PyExc_TypeError, "illegal encoding");
        return nullptr;
    }
    PyObject *self = newDatum(&KelPyCDatum_Type);
    if (!self) {
        ZNCFun_FreeEntry(entry);
        return nullptr;
    }
    record(self)->entry = entry;
    return self;
}

extern "C" PyObject *KelPyCDatum_NewAt(const char *encoding, void *address) {
    PyObject *self = KelPyCDatum_NewAnonymous(encoding, nullptr);
    if (self)
        record(self)->entry->address = address;
    return self;
}

extern "C" PyObject *KelPyCDatum_NewPointee(const char *type, void *address, int count) {
    std::string pointer = std::string("^") + type;
    PyObject *self = KelPyCDatum_NewAt(pointer.c_str(), address);
    if (self)
        record(self)->count = count;
    return self;
}

extern "C" PyObject *KelPyCDatum_NewFunction(const char *prototype, void *address) {
    PyObject *self = KelPyCDatum_NewAt(prototype, address);
    if (self && !KelPyCDatum_Entry(self))
        Py_CLEAR(self);
    return self;
}

extern "C" int KelPyCDatum_Pointee(PyObject *self, const char **type, char **address, long *size) {
    ZNCFunEntry *entry = KelPyCDatum_Entry(self);
    if (!entry)
        return -1;
    const char *element = KelPyCDatum_ElementType(entry->typeText);
    long bytes = *element == 'v' ? 1 : ZNType_Size(element);
    if (bytes < 0) {
        PyErr_Format(PyExc_TypeError, "unknown type size for \"%.50s\"", element);
        return -1;
    }
    *type = element;
    *address = static_cast<char *>(entry->address);
    *size = bytes;
    return 0;
}

extern "C" int KelPyCDatum_StorePointer(PyObject *value, void **outPointer, const char **outType,
                                        ZNDStr *err) {
    if (!KelPyCDatum_Check(value))
        return 2;
    ZNCFunEntry *entry = KelPyCDatum_Entry(value);
    if (!entry) {
        id exception = KelPy_ExceptionFromError();
        ZNDStr_Append(err, KelPy_DebugDescriptionOfId(exception), -1);
        PyErr_Clear();
        return 1;
    }
    // A data datum stands for a pointer to its type; a function's type is
    // not compared.
    thread_local std::string type;
    type = std::string("^") + (entry->typeText ? entry->typeText : "v");
    *outPointer = entry->address;
    *outType = entry->kind == ZNCFUN_FUNCTION ? nullptr : type.c_str();
    return 0;
}
