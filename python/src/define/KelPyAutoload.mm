// Classes loaded on demand from Python: the core's autoload chain asks
// KelPy.load_class, which imports the Python module named after the class.
#include "interp/KelPyPrivate.h"
#include "define/KelPyDefine.h"

#include <KelCore/ZNLoad.h>

#include <cstdio>

extern "C" Class KelPy_LoadClass(const char *name) {
    // Only a plain name reaches the import: the name may come from
    // archived or remote data.
    if (!name || !KelPy_IsIdentifier(name, 0) || !Py_IsInitialized() || KelPy_PythonFinalized())
        return Nil;
    PyGILState_STATE gil = PyGILState_Ensure();
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject *module = KelPy_Module();
    PyObject *loader = module ? PyObject_GetAttrString(module, "load_class") : nullptr;
    if (loader) {
        PyObject *result = PyObject_CallFunction(loader, "s", name);
        if (!result && !PyErr_ExceptionMatches(PyExc_ImportError)) {
            printf("ERROR while autoloading %s\n", name);
            KelPy_PrintPendingError();
        }
        Py_XDECREF(result);
        Py_DECREF(loader);
    }
    PyErr_Clear();
    PyErr_Restore(type, value, traceback);
    PyGILState_Release(gil);
    return objc_lookUpClass(name);
}

extern "C" PyObject *KelPy_LoadClassFunction(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    const char *name;
    if (!PyArg_ParseTuple(args, "s:load_class", &name))
        return nullptr;
    // A name, never code: only one identifier is imported.
    if (!*name || !KelPy_IsIdentifier(name, 0)) {
        PyErr_Format(PyExc_ImportError, "bad module name \"%.100s\"", name);
        return nullptr;
    }
    return PyImport_ImportModule(name);
}

extern "C" void KelPy_InitAutoload(void) {
    static bool done;
    if (done)
        return;
    done = true;
    ZNClass_AddAutoloadHandler(KelPy_LoadClass);
}
