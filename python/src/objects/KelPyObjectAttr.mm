// Attributes of the object wrappers: the method table, the views of
// instance and extra variables, message objects for any other name, and
// the instance-variable mapping.
#include "interp/KelPyPrivate.h"
#include "send/KelPySend.h"
#include "objects/KelPyObjects.h"
#include "define/KelPyDefine.h"
#include "vars/KelPyVars.h"

#import <Foundation/Foundation.h>

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNType.h>

#include <cstring>
#include <initializer_list>

namespace {

const char kMsgSendDoc[] = "Name:     msg_send\n"
                           "Synopsis: o.msg_send(sel,args...)\n"
                           "Args:     \n\tsel: selector\n\targs: arguments\n"
                           "Return:   Result of method invocation\n"
                           "Descr.:   Send a message to KelPy object\n";
const char kMsgSendSuperDoc[] =
    "Name:     msg_send_super\n"
    "Synopsis: o.msg_send_super(clazz,sel,args...)\n"
    "Args:     \n\tclazz: receiver class\n\tsel: selector\n\targs: arguments\n"
    "Return:   Result of method invocation\n"
    "Descr.:   Send a message to KelPy object by invoking a method in the specified class\n";
const char kMsgSendExDoc[] =
    "Name:     msg_send_super\n"
    "Synopsis: o.msg_send_exr(clazz,exidx,sel,args...)\n"
    "Args:     \n\tclazz: receiver class\n\texidx: back index\n\tsel: selector\n\targs: "
    "arguments\n"
    "Return:   Result of method invocation\n"
    "Descr.:   Send a message to KelPy object by invoking a method in the specified method "
    "list ofthe specified class\n";

// The target of a send: its id, or ZNID_FAILED with "invalid target: <reason>".
id sendTarget(PyObject *self) {
    ZNDStrHolder err;
    id object = KelPy_IdForObject(self, &err);
    if (object == ZNID_FAILED) {
        ZNDStrHolder text;
        ZNDStr_VAppend(&text, "invalid target: ", err.c_str(), nullptr);
        KelPy_RaiseErrorStr(&text);
    }
    return object;
}

bool isClassWrapper(PyObject *value) {
    if (!KelPyObject_Check(value))
        return false;
    id object = KelPy_IdForObject(value, nullptr);
    return object && object != ZNID_FAILED && class_isMetaClass(object_getClass(object));
}

// The id whose instance variables are asked for: ZNID_FAILED with the
// KelPy error for a bad id and for nil.
id ivarOwner(PyObject *self) {
    id object = KelPy_IdForObjectOrError(self);
    if (!object) {
        KelPy_RaiseError("nil object");
        return ZNID_FAILED;
    }
    return object;
}

// The common checks of the send entries: argument count, target, class, index.
PyObject *send(PyObject *self, PyObject *args, const char *entry, int fixed) {
    KelPy_EnterThread();
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    if (n < fixed) {
        static const char *const counts[] = {"", "one", "two", "three"};
        if (fixed == 1)
            PyErr_SetString(PyExc_TypeError, "msg_send() needs at least one arg");
        else
            PyErr_Format(PyExc_TypeError, "%s() needs at least %s args", entry, counts[fixed]);
        return nullptr;
    }
    if (sendTarget(self) == ZNID_FAILED)
        return nullptr;
    if (fixed >= 2 && !isClassWrapper(PyTuple_GET_ITEM(args, 0))) {
        PyErr_SetString(PyExc_TypeError, "object is not an KelPy class");
        return nullptr;
    }
    if (fixed == 3 && !PyLong_CheckExact(PyTuple_GET_ITEM(args, 1))) {
        PyErr_SetString(PyExc_TypeError, "exidx must be an int number");
        return nullptr;
    }
    return KelPy_SendEntry(self, args, entry);
}

#define SEND_ENTRY(fn, entry, fixed)                                                               \
    PyObject *fn(PyObject *self, PyObject *args) { return send(self, args, entry, fixed); }

SEND_ENTRY(msgSend, "msg_send", 1)
SEND_ENTRY(msgSendSuper, "msg_send_super", 2)
SEND_ENTRY(msgSendEx, "msg_send_ex", 3)
SEND_ENTRY(msgSendRaw, "msg_send__RAW__", 1)
SEND_ENTRY(msgSendSuperRaw, "msg_send_super__RAW__", 2)
SEND_ENTRY(msgSendExRaw, "msg_send_ex__RAW__", 3)

PyObject *hasKey(PyObject *self, PyObject *args) {
    KelPy_EnterThread();
    PyObject *name;
    if (!PyArg_ParseTuple(args, "O:has_key", &name))
        return nullptr;
    const char *text = KelPy_StringArg(name);
    if (!text)
        return nullptr;
    id object = KelPy_IdForObjectOrError(self);
    if (object == ZNID_FAILED)
        return nullptr;
    ZNIvarInfo info;
    return PyBool_FromLong(object && ZNIvar_FindInObject(object, text, 0, &info));
}

int appendName(ZNDStr *, PyObject *list, id, int, Ivar ivar) {
    const char *name = ivar_getName(ivar);
    PyObject *text = PyUnicode_FromString(name ? name : "???");
    if (!text)
        return -1;
    int status = PyList_Append(list, text);
    Py_DECREF(text);
    return status < 0 ? -1 : 0;
}

// The value of one variable, fetched by its type from the object.
PyObject *ivarValue(ZNDStr *err, id object, Ivar ivar) {
    const char *name = ivar_getName(ivar);
    ZNIvarInfo info;
    if (!name || !ZNIvar_FindInObject(object, name, 0, &info)) {
        ZNDStr_VAppend(err, "no instance variable '", name ? name : "???", "'", nullptr);
        return nullptr;
    }
    PyObject *value = nullptr;
    if (ZNCValue_Fetch(err, KelPy_Lang, &value, reinterpret_cast<char *>(object) + info.offset,
                       info.type, static_cast<unsigned long>(info.bit)))
        return nullptr;
    if (!value && !PyErr_Occurred()) {
        Py_INCREF(Py_None);
        value = Py_None;
    }
    return value;
}

int appendValue(ZNDStr *err, PyObject *list, id object, int, Ivar ivar) {
    PyObject *value = ivarValue(err, object, ivar);
    if (!value)
        return PyErr_Occurred() ? -1 : 1;
    int status = PyList_Append(list, value);
    Py_DECREF(value);
    return status < 0 ? -1 : 0;
}

int appendItem(ZNDStr *err, PyObject *list, id object, int, Ivar ivar) {
    PyObject *value = ivarValue(err, object, ivar);
    if (!value)
        return PyErr_Occurred() ? -1 : 1;
    const char *name = ivar_getName(ivar);
    PyObject *item = Py_BuildValue("(sN)", name ? name : "???", value);
    if (!item)
        return -1;
    int status = PyList_Append(list, item);
    Py_DECREF(item);
    return status < 0 ? -1 : 0;
}

PyObject *enumerate(PyObject *self, KelPyIvarCallback callback) {
    KelPy_EnterThread();
    id object = KelPy_IdForObjectOrError(self);
    if (object == ZNID_FAILED)
        return nullptr;
    PyObject *list = PyList_New(0);
    if (!list)
        return nullptr;
    return KelPyIvar_Enumerate(object, list, callback);
}

PyObject *keys(PyObject *self, PyObject *) { return enumerate(self, appendName); }
PyObject *values(PyObject *self, PyObject *) { return enumerate(self, appendValue); }
PyObject *items(PyObject *self, PyObject *) { return enumerate(self, appendItem); }

PyObject *raw(PyObject *self, PyObject *args) {
    KelPy_EnterThread();
    PyObject *name;
    if (!PyArg_ParseTuple(args, "O:__RAW__", &name))
        return nullptr;
    if (!PyUnicode_Check(name)) {
        PyErr_SetString(PyExc_TypeError, "not a string");
        return nullptr;
    }
    id object = ivarOwner(self);
    return object == ZNID_FAILED ? nullptr : KelPyIvar_Get(object, name, 1, 0);
}

PyObject *category(PyObject *self, PyObject *args) {
    KelPy_EnterThread();
    return KelPy_AddMethodsEntry(self, args, "category");
}

PyObject *extend(PyObject *self, PyObject *args) {
    KelPy_EnterThread();
    return KelPy_AddMethodsEntry(self, args, "extend");
}

PyDoc_STRVAR(kHasKeyDoc, "has_key($self, name, /)\n--\n\n"
                         "True when the object has an instance variable called name.");
PyDoc_STRVAR(kKeysDoc, "keys($self, /)\n--\n\n"
                       "The names of the object's instance variables, inherited ones first;\n"
                       "o[name] reads one and o[name] = v writes it.");
PyDoc_STRVAR(kValuesDoc, "values($self, /)\n--\n\n"
                         "The values of the object's instance variables, in the order of keys().");
PyDoc_STRVAR(kItemsDoc, "items($self, /)\n--\n\n"
                        "(name, value) pairs of the object's instance variables.");
PyDoc_STRVAR(kRawDoc, "__RAW__($self, name, /)\n--\n\n"
                      "The instance variable called name, an object kept as its wrapper even\n"
                      "when it is a string, number, array or dictionary.");
PyDoc_STRVAR(kObjectCategoryDoc,
             "category($self, /, *args)\n--\n\n"
             "category(methods) or category(name, methods)\n\n"
             "Adds methods to this one object as a category (the object gets a hidden\n"
             "class of its own), in the forms that a class's category takes.");
PyDoc_STRVAR(kObjectExtendDoc, "extend($self, /, *args)\n--\n\n"
                               "extend(methods) or extend(name, methods)\n\n"
                               "Adds methods to this one object as category does, but without a\n"
                               "category: they implement methods the object's class declares.");
PyDoc_STRVAR(kDirDoc, "__dir__($self, /)\n--\n\n"
                      "The wrapper's own methods and __iv__, __xv__; any other attribute is a\n"
                      "message to the object.");

PyMethodDef kMethods[] = {
    {"msg_send", msgSend, METH_VARARGS, kMsgSendDoc},
    {"msg_send_super", msgSendSuper, METH_VARARGS, kMsgSendSuperDoc},
    {"msg_send_ex", msgSendEx, METH_VARARGS, kMsgSendExDoc},
    {"has_key", hasKey, METH_VARARGS, kHasKeyDoc},
    {"keys", keys, METH_NOARGS, kKeysDoc},
    {"values", values, METH_NOARGS, kValuesDoc},
    {"items", items, METH_NOARGS, kItemsDoc},
    {"msg_send__RAW__", msgSendRaw, METH_VARARGS, kMsgSendDoc},
    {"msg_send_super__RAW__", msgSendSuperRaw, METH_VARARGS, kMsgSendSuperDoc},
    {"msg_send_ex__RAW__", msgSendExRaw, METH_VARARGS, kMsgSendSuperDoc},
    {"__RAW__", raw, METH_VARARGS, kRawDoc},
    {"category", category, METH_VARARGS, kObjectCategoryDoc},
    {"extend", extend, METH_VARARGS, kObjectExtendDoc},
    {"__dir__", KelPyObject_Members, METH_NOARGS, kDirDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyObject *getAttr(PyObject *self, PyObject *name) { return KelPyObject_GetAttr(self, name); }

Py_ssize_t mapLength(PyObject *self) {
    KelPy_EnterThread();
    id object = KelPy_IdForObjectOrError(self);
    if (object == ZNID_FAILED)
        return -1;
    if (!object)
        return 0;
    return ZNIvar_Count(object_getClass(object), YES);
}

PyObject *mapGet(PyObject *self, PyObject *key) {
    KelPy_EnterThread();
    id object = ivarOwner(self);
    return object == ZNID_FAILED ? nullptr : KelPyIvar_Get(object, key, 0, 0);
}

int mapSet(PyObject *self, PyObject *key, PyObject *value) {
    KelPy_EnterThread();
    if (!value) {
        PyErr_SetString(PyExc_ValueError, "cannot delete instance variables");
        return -1;
    }
    id object = ivarOwner(self);
    return object == ZNID_FAILED ? -1 : KelPyIvar_Set(object, key, value, 0);
}

PyMappingMethods kIvarMapping = {mapLength, mapGet, mapSet};

} // namespace

extern "C" const PyMethodDef *KelPyObject_Methods(void) { return kMethods; }

extern "C" PyObject *KelPyObject_Members(PyObject *, PyObject *) {
    PyObject *list = PyList_New(0);
    if (!list)
        return nullptr;
    for (const PyMethodDef *m = kMethods; m->ml_name; m++) {
        if (strcmp(m->ml_name, "__dir__") == 0)
            continue;
        PyObject *name = PyUnicode_FromString(m->ml_name);
        if (!name || PyList_Append(list, name) < 0) {
            Py_XDECREF(name);
            Py_DECREF(list);
            return nullptr;
        }
        Py_DECREF(name);
    }
    for (const char *extra : {"__iv__", "__xv__"}) {
        PyObject *name = PyUnicode_FromString(extra);
        if (!name || PyList_Append(list, name) < 0) {
            Py_XDECREF(name);
            Py_DECREF(list);
            return nullptr;
        }
        Py_DECREF(name);
    }
    return list;
}

extern "C" PyObject *KelPyObject_GetAttr(PyObject *self, PyObject *name) {
    // The message Python let go of last for this wrapper and name: the
    // type's attributes were asked for it already.
    if (PyUnicode_CheckExact(name))
        if (PyObject *kept = KelPyMethod_Revive(self, name))
            return kept;
    KelPy_EnterThread();
    // The method table and Python's own attributes (__class__, __doc__, ...);
    // a name the type does not have is a message, without an AttributeError
    // made and dropped on the way.
    if (!PyUnicode_Check(name))
        return PyObject_GenericGetAttr(self, name);
    const char *text = PyUnicode_AsUTF8(name);
    if (!text)
        return nullptr;
    if (text[0] == '_' || _PyType_Lookup(Py_TYPE(self), name)) {
        PyObject *found = PyObject_GenericGetAttr(self, name);
        if (found || !PyErr_ExceptionMatches(PyExc_AttributeError))
            return found;
        if (strcmp(text, "__iv__") == 0 || strcmp(text, "__xv__") == 0) {
            PyErr_Clear();
            return KelPyIvarObject_New(self, text[2] == 'x');
        }
        if (strcmp(text, "__members__") == 0) {
            PyErr_Clear();
            return KelPyObject_Members(self, nullptr);
        }
        // Python's own protocol names (__mro_entries__, __wrapped__,
        // __deepcopy__, ...) are asked with getattr and answered as Python
        // answers them: an object that lacks one raises AttributeError.
        if (KelPy_IsSpecialName(text))
            return nullptr;
        PyErr_Clear();
    }
    return KelPyMethod_NewNamedText(self, Nil, name, text, 0);
}

extern "C" void KelPyObject_FillAttributeSlots(PyTypeObject *type) {
    type->tp_getattro = getAttr;
    type->tp_methods = kMethods;
    if (type == &KelPyObject_Type || type == &KelPyClassObject_Type)
        type->tp_as_mapping = &kIvarMapping;
}
