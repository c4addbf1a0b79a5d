// Instance and extra variables, minimal form: reads and writes of instance
// variables by name, and their enumeration.
#include "KelPyPrivate.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNCValue.h>
#include <KelCore/ZNType.h>

extern "C" {
KELPY_TYPE_RECORD(KelPyIvarObject_Type)
}

namespace {

struct Enumeration {
    PyObject *container;
    KelPyIvarCallback callback;
    ZNDStr *err;
};

int step(void *context, void *, id object, Class, int index, Ivar ivar, void *) {
    if (!ivar)
        return 0;
    auto *e = static_cast<Enumeration *>(context);
    return e->callback(e->err, e->container, object, index, ivar);
}

bool findIvar(id object, PyObject *name, ZNIvarInfo *info) {
    const char *text = KelPy_StringArg(name);
    if (!text)
        return false;
    if (!ZNIvar_FindInObject(object, text, 0, info)) {
        PyErr_Format(PyExc_AttributeError, "no instance variable '%s'", text);
        return false;
    }
    return true;
}

} // namespace

extern "C" PyObject *KelPyIvar_Get(id object, PyObject *name, int raw, int extra) {
    if (!object) {
        PyErr_SetString(PyExc_ValueError, "cannot access ivar of nil object");
        return nullptr;
    }
    if (extra) {
        KelPy_RaiseError("extra variables are not available yet");
        return nullptr;
    }
    ZNIvarInfo info;
    if (!findIvar(object, name, &info))
        return nullptr;
    ZNDStrHolder err;
    PyObject *value = nullptr;
    unsigned long flags =
        static_cast<unsigned long>(info.bit) | (raw ? ZNCONV_FETCH_OBJECT_ALT1 : 0);
    if (ZNCValue_Fetch(&err, KelPy_Lang, &value, reinterpret_cast<char *>(object) + info.offset,
                       info.type, flags)) {
        PyErr_SetString(PyExc_ValueError, err.c_str());
        return nullptr;
    }
    return value;
}

extern "C" int KelPyIvar_Set(id object, PyObject *name, PyObject *value, int extra) {
    if (!value) {
        PyErr_SetString(PyExc_ValueError, "cannot delete instance variables");
        return -1;
    }
    if (!object) {
        PyErr_SetString(PyExc_ValueError, "cannot set ivar of nil object");
        return -1;
    }
    if (extra) {
        KelPy_RaiseError("extra variables are not available yet");
        return -1;
    }
    ZNIvarInfo info;
    if (!findIvar(object, name, &info))
        return -1;
    if (class_isMetaClass(object_getClass(object))) {
        KelPy_RaiseError("refusing to modify class variable");
        return -1;
    }
    ZNDStrHolder err;
    if (ZNCValue_Store(&err, KelPy_Lang, value, reinterpret_cast<char *>(object) + info.offset,
                       info.type, static_cast<unsigned long>(info.bit) | 0x3000UL)) {
        PyErr_SetString(PyExc_ValueError, err.c_str());
        return -1;
    }
    return 0;
}

extern "C" PyObject *KelPyIvar_Enumerate(id object, PyObject *container,
                                         KelPyIvarCallback callback) {
    if (!object) {
        Py_DECREF(container);
        Py_RETURN_NONE;
    }
    ZNDStrHolder err;
    Enumeration e = {container, callback, &err};
    int status = ZNIvar_Enumerate(&e, nullptr, object, object_getClass(object), YES, step, nullptr);
    if (status) {
        if (!PyErr_Occurred())
            KelPy_RaiseErrorStr(&err);
        Py_DECREF(container);
        return nullptr;
    }
    return container;
}

extern "C" int KelPyIvarObject_Ready(void) {
    if (KelPyIvarObject_Type.tp_flags & Py_TPFLAGS_READY)
        return 0;
    KelPyIvarObject_Type.tp_name = "KelPyIvarObject";
    KelPyIvarObject_Type.tp_basicsize = sizeof(PyObject);
    KelPyIvarObject_Type.tp_flags = Py_TPFLAGS_DEFAULT;
    return PyType_Ready(&KelPyIvarObject_Type);
}

extern "C" PyObject *KelPyIvarObject_New(PyObject *, int) {
    KelPy_RaiseError("instance-variable views are not available yet");
    return nullptr;
}
