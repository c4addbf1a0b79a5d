// Instance and extra variables of an object read, written and listed from
// Python: the operations behind the wrappers' mapping and the __iv__ and
// __xv__ views.  Every failure sets a Python error.
#include "convert/KelPyConvertPrivate.h"
#include "interp/KelPyGuard.h"
#include "interp/KelPyPrivate.h"
#include "vars/KelPyVars.h"

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNNil.h>
#include <KelCore/ZNType.h>
#include <KelCore/ZNVars.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

// The variable name as UTF-8, or null with TypeError "not a string".
// *whole tells whether the text holds no NUL (no C name does).
const char *nameText(PyObject *name, bool *whole) {
    Py_ssize_t length = 0;
    const char *text =
        name && PyUnicode_Check(name) ? PyUnicode_AsUTF8AndSize(name, &length) : nullptr;
    if (!text) {
        PyErr_Clear();
        PyErr_SetString(PyExc_TypeError, "not a string");
        return nullptr;
    }
    *whole = strlen(text) == (size_t)length;
    return text;
}

// An autorelease pool for the objects a conversion makes.
class LocalPool {
  public:
    LocalPool() : pool_([NSAutoreleasePool new]) {}
    ~LocalPool() { [pool_ release]; }
    LocalPool(const LocalPool &) = delete;
    LocalPool &operator=(const LocalPool &) = delete;

  private:
    NSAutoreleasePool *pool_;
};

PyObject *fetchIvar(id object, const ZNIvarInfo &info, unsigned long flags, ZNDStr *err) {
    PyObject *value = nullptr;
    int rc = 1;
    KelPyGuard guarded;
    id failure = guarded.run([&] {
        rc = ZNCValue_Fetch(err, KelPy_Lang, &value, (char *)object + info.offset, info.type,
                            (unsigned long)info.bit | flags);
    });
    if (failure) {
        Py_CLEAR(value);
        KelPy_ErrorFromException(failure);
        return nullptr;
    }
    if (rc) {
        Py_CLEAR(value);
        PyErr_SetString(PyExc_ValueError, err->length ? err->string : "cannot convert value");
        return nullptr;
    }
    return value ? value : Py_NewRef(Py_None);
}

void noIvar(const char *name) {
    std::string text = std::string("no instance variable '") + name + "'";
    PyErr_SetString(PyExc_AttributeError, text.c_str());
}

} // namespace

extern "C" PyObject *KelPyIvar_Get(id object, PyObject *name, int raw, int extra) {
    if (!object) {
        PyErr_SetString(PyExc_ValueError, "cannot access ivar of nil object");
        return nullptr;
    }
    bool whole = false;
    const char *text = nameText(name, &whole);
    if (!text)
        return nullptr;
    if (extra) {
        LocalPool pool; // for the key
        ZNDStrHolder err;
        id key = KelPyText_ToNSString(name, err.get());
        id value = nil;
        KelPyGuard guarded;
        id failure = key == ZNID_FAILED
                         ? nil
                         : guarded.run([&] { value = ZNXVar_Lookup(object, nullptr, key); });
        if (failure) {
            KelPy_ErrorFromException(failure);
            return nullptr;
        }
        if (!value) {
            PyErr_Format(PyExc_AttributeError, "object %s has no key \"%.50s\"", ZNId_Name(object),
                         text);
            return nullptr;
        }
        return KelPy_ValueFromIdOrError(value == ZNNilObject ? nil : value);
    }
    ZNIvarInfo info;
    if (!whole || !ZNIvar_FindInObject(object, text, 0, &info)) {
        noIvar(text);
        return nullptr;
    }
    ZNDStrHolder err;
    return fetchIvar(object, info, raw ? ZNCONV_FETCH_OBJECT_WRAPPED : 0, err.get());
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
    bool whole = false;
    const char *text = nameText(name, &whole);
    if (!text)
        return -1;
    LocalPool pool;
    ZNDStrHolder err;
    if (extra) {
        id key = KelPyText_ToNSString(name, err.get());
        id stored = key == ZNID_FAILED ? ZNID_FAILED : KelPy_IdFromValueAuto(value, err.get());
        if (stored == ZNID_FAILED) {
            PyErr_SetString(PyExc_ValueError, err.c_str());
            return -1;
        }
        KelPyGuard guarded;
        id failure =
            guarded.run([&] { ZNXVar_Set(object, nullptr, stored ? stored : ZNNilObject, key); });
        if (failure) {
            KelPy_ErrorFromException(failure);
            return -1;
        }
        return 0;
    }
    ZNIvarInfo info;
    if (!whole || !ZNIvar_FindInObject(object, text, 0, &info)) {
        noIvar(text);
        return -1;
    }
    if (ZNId_IsClass(object)) {
        PyErr_SetString(KelPyError, "refusing to modify class variable");
        return -1;
    }
    int rc = 1;
    KelPyGuard guarded;
    id failure = guarded.run([&] {
        rc = ZNCValue_Store(err.get(), KelPy_Lang, value, (char *)object + info.offset, info.type,
                            (unsigned long)info.bit | ZNCONV_OWNED | ZNCONV_CYCLIC_POOL);
    });
    if (failure) {
        KelPy_ErrorFromException(failure);
        return -1;
    }
    if (rc) {
        PyErr_SetString(PyExc_ValueError, err.length() ? err.c_str() : "cannot convert value");
        return -1;
    }
    return 0;
}

namespace {
struct Walk {
    PyObject *container;
    KelPyIvarCallback callback;
    ZNDStr *err;
};

int visit(void *context, void *, id object, Class, int index, Ivar ivar, void *) {
    if (index < 0 || !ivar)
        return 0; // a class level
    Walk *walk = static_cast<Walk *>(context);
    return walk->callback(walk->err, walk->container, object, index, ivar);
}

int appendName(ZNDStr *, PyObject *list, id, int, Ivar ivar) {
    const char *name = ivar_getName(ivar);
    if (!name)
        name = "???";
    PyObject *text = PyUnicode_DecodeUTF8(name, (Py_ssize_t)strlen(name), "surrogateescape");
    int rc = text ? PyList_Append(list, text) : -1;
    Py_XDECREF(text);
    return rc < 0 ? -1 : 0;
}
} // namespace

extern "C" PyObject *KelPyIvar_Enumerate(id object, PyObject *container,
                                         KelPyIvarCallback callback) {
    if (!object) {
        Py_XDECREF(container);
        Py_RETURN_NONE;
    }
    ZNDStrHolder err;
    Walk walk = {container, callback, err.get()};
    int rc = 0;
    KelPyGuard guarded;
    id failure = guarded.run([&] {
        rc = ZNIvar_Enumerate(&walk, nullptr, object, object_getClass(object), YES, visit, nullptr);
    });
    if (failure || rc) {
        Py_XDECREF(container);
        if (failure) {
            PyErr_Clear();
            KelPy_ErrorFromException(failure);
        } else if (!PyErr_Occurred()) {
            PyErr_SetString(KelPyError, err.length() ? err.c_str() : "cannot list variables");
        }
        return nullptr;
    }
    return container;
}

extern "C" PyObject *KelPyIvar_Names(id object) {
    PyObject *list = PyList_New(0);
    if (!list)
        return nullptr;
    list = KelPyIvar_Enumerate(object, list, appendName);
    if (!list || list == Py_None)
        return list;
    PyObject *tuple = PyList_AsTuple(list);
    Py_DECREF(list);
    return tuple;
}

extern "C" PyObject *KelPyXvar_Names(id object) {
    if (!object)
        Py_RETURN_NONE;
    LocalPool pool;
    NSArray *keys = nil;
    std::vector<id> descriptions;
    KelPyGuard guarded;
    id failure = guarded.run([&] {
        keys = ZNXVar_Keys(object);
        for (NSUInteger i = 0, n = [keys count]; i < n; i++)
            descriptions.push_back([[keys objectAtIndex:i] description]);
    });
    if (failure) {
        KelPy_ErrorFromException(failure);
        return nullptr;
    }
    PyObject *tuple = PyTuple_New((Py_ssize_t)descriptions.size());
    if (!tuple)
        return nullptr;
    for (size_t i = 0; i < descriptions.size(); i++) {
        ZNDStrHolder err;
        PyObject *name = KelPyText_FromNSString(descriptions[i], err.get());
        if (!name) {
            Py_DECREF(tuple);
            PyErr_SetString(KelPyError, err.c_str());
            return nullptr;
        }
        PyTuple_SET_ITEM(tuple, (Py_ssize_t)i, name);
    }
    return tuple;
}
