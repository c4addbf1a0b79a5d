// Module KelPy: its start-up, its attributes, and the table of built-in
// modules that the runtime locator hands to a Python the system starts.
#include "KelPyCTypes.h"
#include "KelPyPrivate.h"

#import <Foundation/Foundation.h>
#import <PyNest/ZNPyRuntime.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNLog.h>

#include <cstring>

extern "C" {
PyObject *KelPyError;
PyObject *KelPyException;
}

namespace {

PyObject *sModule;

const char kBanner[] = "KelPy 5.1r2: Objective-C objects, classes and messages from Python.";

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

const char *const kHelpers[] = {"Class",  "Protocol", "C",    "CFun",  "CGlob",
                                "Config", "Info",     "Type", "super", "ex"};

// The helpers that are built; the others come from the hook.
struct HelperMaker {
    const char *name;
    PyObject *(*make)(void);
};
const HelperMaker kHelperMakers[] = {
    {"C", KelPyC_New},
    {"CFun", KelPyCFun_New},
    {"CGlob", KelPyCGlob_New},
};

PyObject *helper(const char *name) {
    for (const HelperMaker &maker : kHelperMakers)
        if (strcmp(maker.name, name) == 0)
            return maker.make();
    return KelPyHook_Helper(name);
}

PyObject *createModule() {
    PyObject *module = PyModule_Create(&sModuleDef);
    if (!module)
        return nullptr;
    if (!KelPyError)
        KelPyError =
            PyErr_NewExceptionWithDoc("KelPy.KelPyError", "KelPy Runtime Error", nullptr, nullptr);
    if (!KelPyException)
        KelPyException = PyErr_NewExceptionWithDoc(
            "KelPy.KelPyException",
            "KelPy Exception: an Objective-C exception; its first argument is the exception.",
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
    for (const char *name : kHelpers)
        if (ok)
            ok = setAttribute(module, name, helper(name));
    if (!ok) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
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
    KelPy_LoadSelectorMap();
    KelPy_RegisterConverters();
    KelPyHook_InitMethodSupport();
    KelPyHook_PatchPythonTypes();
    PyObject *module = createModule();
    if (!module)
        return nullptr;
    KelPy_InitInterpClass();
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
