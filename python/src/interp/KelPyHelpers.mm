// The module's lookup helpers Class, Protocol, super and ex, and the table
// that makes each helper object of the module at start-up.
#include "cdata/KelPyCTypes.h"
#include "interp/KelPyPrivate.h"
#include "send/KelPySend.h"
#include "objects/KelPyObjects.h"
#include "convert/KelPyConvertPrivate.h"
#include "info/KelPyInfo.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNCategory.h>
#include <KelCore/ZNClass.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLoad.h>
#include <KelCore/Bridge/ZNSendSuper.h>
#include <KelCore/ZNUnparse.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace {

struct SuperX {
    PyObject_HEAD int32_t isEx;
};

KELPY_TYPE_RECORD(sClassType)
KELPY_TYPE_RECORD(sProtocolType)
KELPY_TYPE_RECORD(sSuperXType)

template <class F> bool guarded(F &&work) {
    KelPyLocalPool pool;
    id raised = ZNGuard(work);
    if (!raised)
        return true;
    KelPy_ErrorFromException(raised);
    return false;
}

// The name as text for a lookup of ours; null for a name Python answers
// itself (non-strings and special names other than __members__), leaving
// *generic set.
const char *lookupName(PyObject *self, PyObject *name, PyObject **generic) {
    *generic = nullptr;
    Py_ssize_t length = 0;
    const char *text = PyUnicode_Check(name) ? PyUnicode_AsUTF8AndSize(name, &length) : nullptr;
    if (text && strlen(text) != static_cast<size_t>(length)) {
        PyErr_SetString(PyExc_AttributeError, "a name holds a NUL character");
        return nullptr;
    }
    if (text && strcmp(text, "__members__") != 0 && strncmp(text, "__", 2) == 0)
        text = nullptr;
    if (!text && !PyErr_Occurred())
        *generic = PyObject_GenericGetAttr(self, name);
    return text;
}

// Live classes, each once: removed classes and the names a renamed class
// had stay in the runtime's own list.
PyObject *classMembers() {
    PyObject *list = PyList_New(0);
    if (!list)
        return nullptr;
    int failed = ZNClass_Enumerate(
        list,
        [](void *data, Class cls, void *) {
            PyObject *item = PyUnicode_FromString(class_getName(cls));
            int rc = item ? PyList_Append(static_cast<PyObject *>(data), item) : -1;
            Py_XDECREF(item);
            return rc < 0 ? 1 : 0;
        },
        nullptr);
    if (failed)
        Py_CLEAR(list);
    return list;
}

PyObject *classGetAttr(PyObject *self, PyObject *name) {
    KelPy_EnterThread();
    PyObject *generic;
    const char *text = lookupName(self, name, &generic);
    if (!text)
        return generic;
    if (strcmp(text, "__members__") == 0)
        return classMembers();
    if (strcasecmp(text, "nil") == 0)
        return KelPy_ValueFromIdOrError(nil);
    Class cls = objc_lookUpClass(text);
    if (!cls && !guarded([&] { cls = ZNClass_Load(text); }))
        return nullptr;
    if (!cls)
        return PyErr_Format(PyExc_AttributeError, "no class '%s' (cannot autoload)", text);
    return KelPy_ValueFromIdOrError(reinterpret_cast<id>(cls));
}

PyObject *protocolGetAttr(PyObject *self, PyObject *name) {
    KelPy_EnterThread();
    PyObject *generic;
    const char *text = lookupName(self, name, &generic);
    if (!text)
        return generic;
    if (strcmp(text, "__members__") == 0) {
        ZNDStrHolder names;
        // Every protocol the core knows, adopted by a class or not.
        if (!guarded([&] { ZNList_Protocols2(nullptr, names.get()); }))
            return nullptr;
        return KelPy_SplitWords(names.c_str(), 1, 0);
    }
    Protocol *protocol = nullptr;
    if (!guarded([&] { protocol = ZNProtocol_Lookup(Nil, text); }))
        return nullptr;
    if (!protocol)
        return PyErr_Format(PyExc_AttributeError, "no protocol '%s'", text);
    return KelPy_ValueFromIdOrError(reinterpret_cast<id>(protocol));
}

// super.name and ex.name: a message object that re-sends from the running
// script method's frame.
PyObject *superXGetAttr(PyObject *self, PyObject *name) {
    KelPy_EnterThread();
    PyObject *generic;
    const char *text = lookupName(self, name, &generic);
    if (!text)
        return generic;
    bool ex = reinterpret_cast<SuperX *>(self)->isEx != 0;
    id receiver = nil;
    Class target = Nil;
    int index = 0;
    ZNDStrHolder complaint;
    if (ZNSend_FrameTarget(ex, ZNSUPER_WORDS_CLASS, &receiver, &target, &index, complaint.get())) {
        KelPy_RaiseErrorStr(complaint.get());
        return nullptr;
    }
    PyObject *value = KelPy_WrapperForIdOrError(receiver);
    if (!value)
        return nullptr;
    PyObject *method = KelPyMethod_NewNamed(value, target, name, index);
    Py_DECREF(value);
    return method;
}

PyObject *superXRepr(PyObject *self) {
    return PyUnicode_FromString(reinterpret_cast<SuperX *>(self)->isEx ? "<KelPy.ex>"
                                                                       : "<KelPy.super>");
}

struct TypeRow {
    PyTypeObject *type;
    const char *name;
    const char *doc;
    getattrofunc getAttr;
    Py_ssize_t size;
};

PyDoc_STRVAR(kClassDoc, "Class lookup helper\n\n"
                        "KelPy.Class.NSArray is the class NSArray (a class the program does not\n"
                        "have is asked of the autoload chain first, which may import a Python\n"
                        "module of its name); Class.nil is nil.  Class.__members__ lists every\n"
                        "class.");
PyDoc_STRVAR(kProtocolDoc,
             "Protocol lookup helper\n\n"
             "KelPy.Protocol.NSCoding is the protocol NSCoding; Protocol.__members__\n"
             "lists the protocols the classes adopt.");
PyDoc_STRVAR(kSuperXDoc, "SuperX lookup helper\n\n"
                         "Inside a method written in Python: KelPy.super.name(args) sends name to\n"
                         "the receiver starting at the superclass of the method's class;\n"
                         "KelPy.ex.name(args) runs the implementation that this method replaced\n"
                         "(the next definition of the same class).  Outside a method they raise\n"
                         "KelPyError.");

const TypeRow kTypes[] = {
    {&sClassType, "KelPyClass", kClassDoc, classGetAttr, sizeof(PyObject)},
    {&sProtocolType, "KelPyProtocol", kProtocolDoc, protocolGetAttr, sizeof(PyObject)},
    {&sSuperXType, "KelPySuperX", kSuperXDoc, superXGetAttr, sizeof(SuperX)},
};

PyObject *newHelper(PyTypeObject *type) {
    for (const TypeRow &row : kTypes) {
        if (row.type != type || (type->tp_flags & Py_TPFLAGS_READY))
            continue;
        type->tp_name = row.name;
        type->tp_doc = row.doc;
        type->tp_basicsize = row.size;
        type->tp_flags = Py_TPFLAGS_DEFAULT;
        type->tp_getattro = row.getAttr;
        if (type == &sSuperXType)
            type->tp_repr = superXRepr;
        if (PyType_Ready(type) < 0)
            return nullptr;
    }
    return reinterpret_cast<PyObject *>(PyObject_New(PyObject, type));
}

PyObject *newSuperX(int32_t isEx) {
    PyObject *helper = newHelper(&sSuperXType);
    if (helper)
        reinterpret_cast<SuperX *>(helper)->isEx = isEx;
    return helper;
}

PyObject *newClass() { return newHelper(&sClassType); }
PyObject *newProtocol() { return newHelper(&sProtocolType); }
PyObject *newSuper() { return newSuperX(0); }
PyObject *newEx() { return newSuperX(1); }

// The module's helpers by attribute name; the others are still to come.
struct HelperRow {
    const char *name;
    PyObject *(*make)();
};

const HelperRow kHelpers[] = {
    {"Class", newClass},
    {"Protocol", newProtocol},
    {"Config", KelPy_InitConfig},
    {"super", newSuper},
    {"ex", newEx},
    {"Type", KelPyType_New},
    {"Info", KelPyInfo_New},
    {"C", KelPyC_New},
    {"CFun", KelPyCFun_New},
    {"CGlob", KelPyCGlob_New},
};

} // namespace

extern "C" PyObject *KelPy_NewHelper(const char *name) {
    for (const HelperRow &row : kHelpers)
        if (strcmp(row.name, name) == 0)
            return row.make();
    PyErr_Format(PyExc_RuntimeError, "no helper object named %s", name);
    return nullptr;
}
