// The views o.__iv__ and o.__xv__: attribute access to an object's instance
// variables, or to its extra variables.  A view holds its owner wrapper and
// takes part in cycle collection.
#include "convert/KelPyConvertPrivate.h"
#include "interp/KelPyPrivate.h"
#include "objects/KelPyObjects.h"
#include "info/KelPyInfo.h"
#include "vars/KelPyVars.h"

#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>

#include <string.h>

namespace {

struct IvarView {
    PyObject_HEAD PyObject *owner; // the wrapper the view came from
    uint32_t flags;                // kExtra: extra variables
};

const uint32_t kExtra = 0x1;

IvarView *viewOf(PyObject *self) { return reinterpret_cast<IvarView *>(self); }
bool isExtra(PyObject *self) { return viewOf(self)->flags & kExtra; }

void dealloc(PyObject *self) {
    PyObject_GC_UnTrack(self);
    Py_CLEAR(viewOf(self)->owner);
    PyObject_GC_Del(self);
}

int traverse(PyObject *self, visitproc visit, void *arg) {
    Py_VISIT(viewOf(self)->owner);
    return 0;
}

int clear(PyObject *self) {
    Py_CLEAR(viewOf(self)->owner);
    return 0;
}

PyObject *repr(PyObject *self) {
    PyObject *owner = viewOf(self)->owner;
    PyObject *text = owner ? PyObject_Repr(owner) : PyUnicode_FromString("<cleared>");
    if (!text)
        return nullptr;
    PyObject *result = PyUnicode_FromFormat("%U%s", text, isExtra(self) ? ".__xv__" : ".__iv__");
    Py_DECREF(text);
    return result;
}

// The owner's id: false with the KelPy error when it has none.
bool ownerId(PyObject *self, id *object) {
    PyObject *owner = viewOf(self)->owner;
    if (!owner) {
        PyErr_SetString(KelPyError, "view without owner");
        return false;
    }
    ZNDStrHolder err;
    *object = KelPy_IdForObject(owner, err.get());
    if (*object == ZNID_FAILED) {
        PyErr_SetString(KelPyError, err.c_str());
        return false;
    }
    return true;
}

PyObject *getattro(PyObject *self, PyObject *name) {
    KelPy_EnterThread();
    const char *text = name && PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    if (!text) {
        PyErr_Clear();
        PyErr_SetString(PyExc_TypeError, "not a string");
        return nullptr;
    }
    if (strcmp(text, "__methods__") == 0)
        return PyList_New(0); // the view has no methods
    if (strcmp(text, "__self__") == 0) {
        PyObject *owner = viewOf(self)->owner;
        return Py_NewRef(owner ? owner : Py_None);
    }
    id object = nil;
    if (!ownerId(self, &object))
        return nullptr;
    bool extra = isExtra(self);
    if (strcmp(text, "__members__") == 0) {
        if (!object)
            Py_RETURN_NONE;
        return extra ? KelPyXvar_Names(object) : KelPyIvar_Names(object);
    }
    if (!extra && strcmp(text, "__types__") == 0)
        return KelPy_IvarTypes(object);
    return KelPyIvar_Get(object, name, 0, extra);
}

int setattro(PyObject *self, PyObject *name, PyObject *value) {
    KelPy_EnterThread();
    if (!name || !PyUnicode_Check(name)) {
        PyErr_SetString(PyExc_TypeError, "not a string");
        return -1;
    }
    id object = nil;
    if (!ownerId(self, &object))
        return -1;
    return KelPyIvar_Set(object, name, value, isExtra(self));
}

} // namespace

extern "C" {
KELPY_TYPE_RECORD(KelPyIvarObject_Type)
}

namespace {

PyDoc_STRVAR(kIvarDoc, "Vantor-Python instance variables\n\n"
                       "o.__iv__ shows the object's instance variables as attributes\n"
                       "(o.__iv__.count reads one, o.__iv__.count = 3 writes it); o.__xv__ shows\n"
                       "its extra variables, values that scripts attach to any object by name.\n"
                       "v.__members__ lists the names.");

} // namespace

extern "C" int KelPyIvarObject_Ready(void) {
    PyTypeObject &t = KelPyIvarObject_Type;
    if (t.tp_flags & Py_TPFLAGS_READY)
        return 0;
    t.tp_name = "KelPyIvarObject";
    t.tp_doc = kIvarDoc;
    t.tp_basicsize = sizeof(IvarView);
    t.tp_dealloc = dealloc;
    t.tp_repr = repr;
    t.tp_getattro = getattro;
    t.tp_setattro = setattro;
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC;
    t.tp_traverse = traverse;
    t.tp_clear = clear;
    return PyType_Ready(&t);
}

extern "C" PyObject *KelPyIvarObject_New(PyObject *owner, int extra) {
    if (!owner) {
        ZNAssert(owner != nullptr);
        PyErr_SetString(KelPyError, "view without owner");
        return nullptr;
    }
    if (KelPyIvarObject_Ready() < 0)
        return nullptr;
    IvarView *view = PyObject_GC_New(IvarView, &KelPyIvarObject_Type);
    if (!view)
        return nullptr;
    view->owner = Py_NewRef(owner);
    view->flags = extra ? kExtra : 0;
    PyObject_GC_Track(reinterpret_cast<PyObject *>(view));
    return reinterpret_cast<PyObject *>(view);
}
