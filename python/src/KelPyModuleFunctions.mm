// The functions of module KelPy that this unit specifies: lookups, class
// access, library loading, the validity tests, plain conversions and the
// registry values; the rest of the table forwards to other units.
#include "KelPyPrivate.h"

#import <Foundation/Foundation.h>

#include <strings.h>

#include <string>
#include <vector>

#include <KelCore/ZNClass.h>
#include <KelCore/ZNConfig.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLoad.h>

namespace {

// Runs `work` inside the exception helper: false, with the exception as
// the pending Python error, when it raised.
template <class F> bool guarded(F &&work) {
    KelPyLocalPool pool;
    id raised = ZNGuard(work);
    if (!raised)
        return true;
    KelPy_ErrorFromException(raised);
    return false;
}

PyObject *valueOrError(id object) {
    PyObject *value = nullptr;
    if (!guarded([&] { value = KelPy_ValueFromIdOrError(object); }))
        Py_CLEAR(value);
    return value;
}

PyObject *lookup(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    const char *name;
    if (!PyArg_ParseTuple(args, "s;object name", &name))
        return nullptr;
    ZNDStrHolder err;
    id object = ZNID_FAILED;
    if (!guarded([&] { object = ZNId_ParseRegistered(name, &err); }))
        return nullptr;
    if (object == ZNID_FAILED) {
        PyErr_SetString(PyExc_ValueError, err.length() ? err.c_str() : "not an object name");
        return nullptr;
    }
    return valueOrError(object);
}

PyObject *classLookup(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    const char *name;
    if (!PyArg_ParseTuple(args, "s;class name", &name))
        return nullptr;
    Class cls = Nil;
    if (!guarded([&] { cls = ZNClass_LookUp(name); }))
        return nullptr;
    return valueOrError(reinterpret_cast<id>(cls));
}

PyObject *classGet(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    const char *name;
    if (!PyArg_ParseTuple(args, "s;class name", &name))
        return nullptr;
    if (strcasecmp(name, "nil") == 0)
        return valueOrError(nil);
    Class cls = Nil;
    if (!guarded([&] { cls = ZNClass_Load(name); }))
        return nullptr;
    if (!cls)
        return PyErr_Format(PyExc_ValueError, "no class '%s' (cannot autoload)", name);
    return valueOrError(reinterpret_cast<id>(cls));
}

PyObject *dyload(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    std::vector<const char *> names;
    for (Py_ssize_t i = 0; i < n; i++) {
        PyObject *item = PyTuple_GET_ITEM(args, i);
        const char *text = PyUnicode_Check(item) ? PyUnicode_AsUTF8(item) : nullptr;
        if (!text) {
            PyErr_Clear();
            PyErr_SetString(PyExc_TypeError, "not a string");
            return nullptr;
        }
        names.push_back(text);
    }
    names.push_back(nullptr);
    ZNDStrHolder err;
    int failed = 0;
    if (!guarded([&] { failed = ZNDll_Load(names.data(), &err); }))
        return nullptr;
    if (failed) {
        PyErr_SetString(PyExc_ImportError, err.length() ? err.c_str() : "cannot load library");
        return nullptr;
    }
    Py_RETURN_NONE;
}

// The id of the one argument: ZNID_FAILED with a Python error set.
id objectArgument(PyObject *args) {
    PyObject *value;
    if (!PyArg_ParseTuple(args, "O;KelPy object", &value))
        return ZNID_FAILED;
    return KelPy_IdForObjectOrError(value);
}

PyObject *isNil(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    id object = objectArgument(args);
    return object == ZNID_FAILED ? nullptr : PyBool_FromLong(object == nil);
}

PyObject *isBad(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    PyObject *value;
    if (!PyArg_ParseTuple(args, "O;KelPy object", &value))
        return nullptr;
    ZNDStrHolder err;
    id object = KelPy_IdForObject(value, &err);
    if (object == ZNID_FAILED)
        return PyUnicode_FromString(err.c_str());
    if (const char *reason = ZNId_Check(object))
        return PyUnicode_FromString(reason);
    Py_RETURN_FALSE;
}

PyObject *isRR(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    id object = objectArgument(args);
    return object == ZNID_FAILED ? nullptr : PyBool_FromLong(KelPy_IsRetainedInstance(object));
}

// Called once or twice in every Python method that Objective-C calls with
// objects: without a tuple of its arguments.
PyObject *py(PyObject *, PyObject *const *args, Py_ssize_t n) {
    KelPy_EnterThread();
    if (n != 1) {
        PyErr_SetString(PyExc_TypeError, "KelPy object");
        return nullptr;
    }
    PyObject *value = args[0];
    if (!KelPyObject_Check(value)) {
        Py_INCREF(value);
        return value;
    }
    id object = KelPy_IdForObjectOrError(value);
    if (object == ZNID_FAILED)
        return nullptr;
    ZNDStrHolder err;
    PyObject *result = nullptr;
    if (!guarded([&] { result = KelPy_DeepValueFromId(object, &err); })) {
        Py_CLEAR(result);
        return nullptr;
    }
    if (!result && !PyErr_Occurred())
        KelPy_RaiseErrorStr(&err);
    return result;
}

PyObject *obj(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    PyObject *value;
    if (!PyArg_ParseTuple(args, "O;Python object", &value))
        return nullptr;
    PyObject *result = nullptr;
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    bool done = guarded([&] {
        ZNDStrHolder err;
        id object = KelPy_DeepIdFromValue(value, &err);
        if (object == ZNID_FAILED) {
            if (!PyErr_Occurred())
                KelPy_RaiseErrorStr(&err);
            return;
        }
        result = KelPy_ValueFromIdOrError(object);
    });
    if (!done)
        Py_CLEAR(result);
    id raised = ZNGuard([&] { [pool release]; });
    if (raised && result) {
        Py_CLEAR(result);
        KelPy_ErrorFromException(raised);
    }
    return result;
}

PyObject *defaultGet(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    const char *domain, *key;
    if (!PyArg_ParseTuple(args, "ss", &domain, &key))
        return nullptr;
    std::string text;
    bool found = false;
    if (!guarded([&] {
            if (const char *value = ZNRegistry_Read(domain, key)) {
                text = value;
                found = true;
            }
        }))
        return nullptr;
    if (!found)
        Py_RETURN_NONE;
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

PyObject *defaultSet(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    const char *domain, *key, *value;
    if (!PyArg_ParseTuple(args, "sss", &domain, &key, &value))
        return nullptr;
    if (!guarded([&] { ZNRegistry_Write(domain, key, value); }))
        return nullptr;
    Py_RETURN_NONE;
}

#define KELPY_HELP(name, synopsis, args, result, descr)                                            \
    "Name:     " name "\nSynopsis: " synopsis "\nArgs:     " args "\nReturn:   " result            \
    "\nDescr.:   " descr "\n"

const char kLookupDoc[] = KELPY_HELP("lookup", "KelPy.lookup(name)", "name: object name",
                                     "the real object for name", "Lookup object by name");
const char kClassGetDoc[] = KELPY_HELP("class_get", "KelPy.class_get(cname)", "cname: class name",
                                       "Python object representing the class", "Get class");
const char kIsNilDoc[] = KELPY_HELP(
    "is_nil", "KelPy.is_nil(obj)", "obj: KelPy object",
    "True if obj is nil, false otherwise.  Raises if obj is not a valid KelPy object.", "Nil");
const char kPyDoc[] = KELPY_HELP("py", "KelPy.py(obj)", "obj: KelPy object", "Python object.",
                                 "Converts KelPy object to a plain Python object.");
const char kObjDoc[] = KELPY_HELP("obj", "KelPy.obj(py)", "py: Python object", "KelPy object",
                                  "Converts Python object to an KelPy object.");

#define KW(fn) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(fn))

} // namespace

extern "C" {
PyMethodDef KelPy_ModuleMethods[] = {
    {"lookup", lookup, METH_VARARGS, kLookupDoc},
    {"class_lookup", classLookup, METH_VARARGS, nullptr},
    {"class_get", classGet, METH_VARARGS, kClassGetDoc},
    {"dyload", dyload, METH_VARARGS, nullptr},
    {"load_class", KelPy_LoadClassFunction, METH_VARARGS, nullptr},
    {"is_nil", isNil, METH_VARARGS, kIsNilDoc},
    {"is_bad", isBad, METH_VARARGS, nullptr},
    {"is_rr", isRR, METH_VARARGS, nullptr},
    {"unparse", KW(KelPy_Unparse), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"struct_index", KelPy_StructIndexFunction, METH_VARARGS, nullptr},
    {"type_encode", KelPy_TypeEncode, METH_VARARGS, nullptr},
    {"type_decode", KelPy_TypeDecode, METH_VARARGS, nullptr},
    {"encode_type", KelPy_TypeEncode, METH_VARARGS, nullptr},
    {"decode_type", KelPy_TypeDecode, METH_VARARGS, nullptr},
    {"CPointer", KelPy_CPointerFunction, METH_VARARGS, nullptr},
    {"Method", KelPy_MethodFunction, METH_VARARGS, nullptr},
    {"py", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(py)), METH_FASTCALL,
     kPyDoc},
    {"obj", obj, METH_VARARGS, kObjDoc},
    {"cdefine", KW(KelPy_cdefine), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"cdef", KW(KelPy_cdefine), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"cinclude", KW(KelPy_cinclude), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"cimp", KelPy_cimp, METH_VARARGS, nullptr},
    {"default_get", defaultGet, METH_VARARGS, nullptr},
    {"default_set", defaultSet, METH_VARARGS, nullptr},
    {"default_read", defaultGet, METH_VARARGS, nullptr},
    {"default_write", defaultGet, METH_VARARGS, nullptr},
    {"default_delete", defaultGet, METH_VARARGS, nullptr},
    {"default_sync", defaultGet, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};
}
