// Module KelPy: its start-up, its attributes, and the table of built-in
// modules that the runtime locator hands to a Python the system starts.
#include "cdata/KelPyCTypes.h"
#include "interp/KelPyPrivate.h"
#include "send/KelPySend.h"
#include "objects/KelPyObjects.h"
#include "convert/KelPyConvertPrivate.h"
#include "define/KelPyDefine.h"
#include "dispatch/KelPyCallable.h"
#include "vars/KelPyVars.h"

#include <cstring>

#import <Foundation/Foundation.h>
#import <PyNest/ZNPyRuntime.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNLog.h>

#include <cstring>

PyMODINIT_FUNC PyInit_AppKit(void);

extern "C" {
PyObject *KelPyError;
PyObject *KelPyException;
}

namespace {

PyObject *sModule;

const char kBanner[] = "KelPy 5.1r2: Objective-C objects, classes and messages from Python.\n"
                       "\n"
                       "Objects arrive as wrappers whose attributes are messages, an underscore\n"
                       "standing for each colon of the selector: a.addObject_(x) sends addObject:\n"
                       "with x, a.msg_send(\"addObject:\", x) names the selector whole.  Strings\n"
                       "and numbers that come back are Python values; arrays and dictionaries\n"
                       "work as Python sequences and mappings; obj() and py() convert whole\n"
                       "values.  An exception that a method raises arrives as KelPyException;\n"
                       "the bridge's own errors are KelPyError.\n"
                       "\n"
                       "Class.NSArray and Protocol.NSCoding look names up; help(Class.NSArray)\n"
                       "lists the class's methods, calling it constructs an instance, and its\n"
                       "subclass, category and class_bind put Python code into Objective-C.\n"
                       "C, CFun, CGlob, CPointer and Type reach C functions, data and types;\n"
                       "Config reads and sets the options; Info lists what the program holds;\n"
                       "super and ex send to inherited implementations inside a method.  Module\n"
                       "AppKit runs a graphical application.";

// The bridge keeps its state per process, while a module's state is kept
// per interpreter: so the module is single-phase and its init function is
// asked again at every import (a zero state size), which lets it refuse
// sub-interpreters and give the main interpreter the one module.
PyModuleDef sModuleDef = {
    PyModuleDef_HEAD_INIT,
    "KelPy",
    kBanner,
    0,
    KelPy_ModuleMethods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

struct _inittab sInitTab[] = {
    {"KelPy", PyInit_KelPy},
    {"AppKit", PyInit_AppKit},
    {nullptr, nullptr},
};

// Sets the attribute, taking over the reference; false on failure.
bool setAttribute(PyObject *module, const char *name, PyObject *value) {
    if (!value)
        return false;
    int status = PyModule_AddObject(module, name, value);
    if (status < 0)
        Py_DECREF(value);
    return status == 0;
}

const char *const kHelperNames[] = {"Class",  "Protocol", "C",    "CFun",  "CGlob",
                                    "Config", "Info",     "Type", "super", "ex"};

PyObject *createModule() {
    PyObject *module = PyModule_Create(&sModuleDef);
    if (!module)
        return nullptr;
    if (!KelPyError)
        KelPyError = PyErr_NewExceptionWithDoc(
            "KelPy.KelPyError",
            "KelPy Runtime Error\n\n"
            "The bridge's own errors: a bad or nil object, a value that\n"
            "cannot be converted, a class, method or name that cannot be\n"
            "made.",
            nullptr, nullptr);
    if (!KelPyException)
        KelPyException = PyErr_NewExceptionWithDoc(
            "KelPy.KelPyException",
            "KelPy Exception: an Objective-C exception; its first argument is the exception.\n\n"
            "A method that raises gives this in Python: e.args holds the NSException,\n"
            "its name and its reason.",
            nullptr, nullptr);
    bool ok = KelPyError && KelPyException;
    if (ok) {
        Py_INCREF(KelPyError);
        ok = setAttribute(module, "KelPyError", KelPyError);
    }
    if (ok) {
        Py_INCREF(KelPyException);
        ok = setAttribute(module, "KelPyException", KelPyException);
    }
    if (ok) {
        ZNDStrHolder err;
        PyObject *nilValue = KelPy_ValueFromId(nil, &err);
        if (!nilValue && !PyErr_Occurred())
            KelPy_RaiseErrorStr(&err);
        ok = setAttribute(module, "nil", nilValue);
    }
    if (ok)
        ok = setAttribute(module, "__version__", PyUnicode_FromString(KelPy_VersionName()));
    for (const char *name : kHelperNames)
        if (ok)
            ok = setAttribute(module, name, KelPy_NewHelper(name));
    if (!ok) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}

// __all__: the public names, without super, which would hide Python's
// built-in after "from KelPy import *".
void setPublicNames(PyObject *module) {
    PyObject *names = PyList_New(0);
    PyObject *dict = PyModule_GetDict(module); // borrowed
    PyObject *key, *value;
    Py_ssize_t at = 0;
    while (names && PyDict_Next(dict, &at, &key, &value)) {
        if (!PyUnicode_Check(key) || PyUnicode_READ_CHAR(key, 0) == '_' ||
            PyUnicode_CompareWithASCIIString(key, "super") == 0)
            continue;
        if (PyList_Append(names, key) < 0)
            Py_CLEAR(names);
    }
    if (names && PyList_Sort(names) < 0)
        Py_CLEAR(names);
    setAttribute(module, "__all__", names);
}

} // namespace

@implementation ZNPyRuntime (KelPyPrivate)
- (struct _inittab *)pyInitTab {
    return sInitTab;
}
@end

extern "C" int KelPy_WinInit0(void) {
    [ZNPyRuntime pyRuntime];
    if (!Py_IsInitialized())
        return 0;
    if (KelPyObject_ReadyTypes() < 0)
        return -1;
    if (KelPyIvarObject_Ready() < 0)
        return -1;
    return 0;
}

extern "C" PyObject *KelPy_Module(void) { return sModule; }

PyMODINIT_FUNC PyInit_KelPy(void) {
    if (PyInterpreterState_Get() != PyInterpreterState_Main()) {
        PyErr_SetString(PyExc_ImportError,
                        "KelPy cannot be imported into a sub-interpreter: the bridge's state "
                        "is the process's");
        return nullptr;
    }
    if (sModule) {
        Py_INCREF(sModule);
        return sModule;
    }
    KelPy_EnterThread();
    if (KelPy_WinInit0() < 0)
        return nullptr;
    KelCore_Init();
    KelPy_ReadOptions();
    KelPy_InitRegistry();
    KelPy_CreateLanguageTable();
    if (!KelPy_Lang) {
        PyErr_SetString(PyExc_ImportError, "the core refused the KelPy language table");
        return nullptr;
    }
    KelPy_LoadSelectorMap();
    KelPy_RegisterConverters();
    KelPy_InitMethodSupport();
    PyObject *module = createModule();
    if (!module)
        return nullptr;
    KelPy_InitInterpClass();
    KelPy_InitAutoload();
    if (KelPy_WatchPythonEnd() < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    if (PyObject *boundType = KelPy_NewBoundType()) {
        if (PyModule_AddObject(module, "BoundType", boundType) < 0)
            Py_DECREF(boundType);
    }
    if (!PyErr_Occurred())
        setPublicNames(module);
    if (PyErr_Occurred()) {
        Py_DECREF(module);
        return nullptr;
    }
    sModule = module;
    Py_INCREF(sModule);
    return sModule;
}

extern "C" void KelPy_RaiseError(const char *text) {
    PyErr_SetString(KelPyError ? KelPyError : PyExc_RuntimeError, text);
}

extern "C" void KelPy_RaiseErrorStr(ZNDStr *err) {
    const char *text = err && err->length ? err->string : "unknown error";
    PyObject *message =
        PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(strlen(text)), "replace");
    if (!message)
        return;
    PyErr_SetObject(KelPyError ? KelPyError : PyExc_RuntimeError, message);
    Py_DECREF(message);
}

extern "C" void KelPyErr_Clear(void) { PyErr_Clear(); }
