// Module AppKit: a graphical application from Python (load, run, after,
// browse, interact).  The AppKit integration and the browser are loaded by
// name through the core; the bridge never links them.
#include "interp/KelPyPrivate.h"
#include "convert/KelPyConvertPrivate.h"

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#import <KelCore/ZNInterp.h>
#import <KelPy/ZNKelPyInterp.h>
#import <KelPy/ZNPyObject.h>

#include <dlfcn.h>
#include <objc/runtime.h>

#include <string>

// What is sent to AppKit and the browser, reached by name.
@interface NSObject (KelPyNibLoading)
- (BOOL)loadScriptNibNamed:(NSString *)nib; // NSApplication, in the integration
- (void)ignoreDocumentArguments;            // the same
@end

@protocol KelPyApplication
- (id)sharedApplication; // sent to the class
- (BOOL)isRunning;
- (void)run;
- (void)newWInteractor:(id)sender;
- (id)browseFromObject:(id)object path:(id)path;
@end

// A Python callable run once from the run loop: kept alive until then, its
// error logged and shown, never raised into the loop.
@interface KelPyScheduledCall : NSObject {
    id _callable;
}
- (id)initWithCallable:(id)callable;
- (void)fire;
@end

namespace {
PyObject *sAppKitModule;

typedef void (*AlertFunction)(const char *, const char *);

void report(id raised, PyObject *callable) {
    NSString *name = [raised isKindOfClass:[NSException class]] ? [raised name]
                                                                : NSStringFromClass([raised class]);
    NSString *reason =
        [raised isKindOfClass:[NSException class]] ? [raised reason] : [raised description];
    std::string code = "<callable>";
    {
        PyGILState_STATE state = PyGILState_Ensure();
        if (PyObject *repr = callable ? PyObject_Repr(callable) : nullptr) {
            if (const char *text = PyUnicode_AsUTF8(repr))
                code = text;
            Py_DECREF(repr);
        }
        PyErr_Clear();
        PyGILState_Release(state);
    }
    ZNLog("[%s] %s\n  while executing: %s", [[name description] UTF8String],
          [[reason description] UTF8String], code.c_str());
    NSString *title = [NSString stringWithFormat:@"Exec %@ Error", [ZNKelPyInterp languageName]];
    if (AlertFunction alert =
            reinterpret_cast<AlertFunction>(dlsym(RTLD_DEFAULT, "KelAppKit_Alert")))
        alert([title UTF8String], [[reason description] UTF8String]);
}

bool loadAppKit() {
    BOOL loaded = NO;
    id raised = ZNGuard([&] { loaded = [ZNInterp loadAppKit]; });
    return !raised && loaded;
}

// A new scheduled call, or null with a Python error.
KelPyScheduledCall *scheduledCall(PyObject *callable) {
    id wrapper = [ZNPyObject wrapPyObject:callable];
    if (!wrapper) {
        if (!PyErr_Occurred())
            KelPy_RaiseError("cannot wrap the callable");
        return nil;
    }
    return [[[KelPyScheduledCall alloc] initWithCallable:wrapper] autorelease];
}

bool loadNib(NSString *nib, id application) { return [application loadScriptNibNamed:nib]; }

PyObject *raisedToPython(id raised) {
    NSString *reason =
        [raised respondsToSelector:@selector(reason)] ? [raised reason] : [raised description];
    KelPy_RaiseError([[reason description] UTF8String]);
    return nullptr;
}

PyObject *appkitLoad(PyObject *, PyObject *) { return PyLong_FromLong(loadAppKit() ? 1 : 0); }

PyObject *appkitAfter(PyObject *, PyObject *args) {
    PyObject *callable = nullptr;
    double delay = 0;
    if (!PyArg_ParseTuple(args, "O|d:after", &callable, &delay))
        return nullptr;
    if (!PyCallable_Check(callable)) {
        PyErr_SetString(PyExc_TypeError, "arg 1 must be callable");
        return nullptr;
    }
    if (!(delay >= 0))
        delay = 0;
    KelPyScheduledCall *call = scheduledCall(callable);
    if (!call)
        return nullptr;
    [call performSelector:@selector(fire) withObject:nil afterDelay:delay];
    Py_RETURN_NONE;
}

PyObject *appkitRun(PyObject *, PyObject *, PyObject *keywords) {
    Class appClass = objc_lookUpClass("ZNApplication");
    Class nsApplication = objc_lookUpClass("NSApplication");
    if (!appClass || !nsApplication) {
        KelPy_RaiseError("AppKit not loaded");
        return nullptr;
    }
    NSString *nib = @"ZNApplication";
    KelPyScheduledCall *command = nil;
    PyObject *value = keywords ? PyDict_GetItemString(keywords, "command") : nullptr;
    if (value) {
        if (!PyCallable_Check(value)) {
            PyErr_SetString(PyExc_TypeError, "command arg is not callable");
            return nullptr;
        }
        if (!(command = scheduledCall(value)))
            return nullptr;
    }
    value = keywords ? PyDict_GetItemString(keywords, "clazz") : nullptr;
    if (value) {
        id cls = KelPy_IdFromValueOrError(value);
        if (cls == ZNID_FAILED)
            return nullptr;
        if (!ZNId_IsPlainClass(cls)) {
            PyErr_SetString(PyExc_TypeError, "class arg is not a class");
            return nullptr;
        }
        if (!ZNClass_InheritsFrom(reinterpret_cast<Class>(cls), nsApplication)) {
            PyErr_SetString(PyExc_ValueError, "class is not an NSApplication");
            return nullptr;
        }
        appClass = reinterpret_cast<Class>(cls);
    }
    value = keywords ? PyDict_GetItemString(keywords, "nib") : nullptr;
    if (value) {
        if (!PyUnicode_Check(value)) {
            PyErr_SetString(PyExc_TypeError, "nib arg is not a string");
            return nullptr;
        }
        const char *text = PyUnicode_AsUTF8(value);
        if (!text)
            return nullptr;
        nib = [NSString stringWithUTF8String:text];
    }
    id *variable = static_cast<id *>(ZNKelSys_AppVariable());
    ZNAssert(variable != nullptr);
    if (!variable) {
        KelPy_RaiseError("AppKit not loaded");
        return nullptr;
    }
    bool nibFailed = false;
    id raised = ZNGuard([&] {
        if (*variable)
            return;
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        id application = [(id<KelPyApplication>)appClass sharedApplication];
        nibFailed = !loadNib(nib, application);
        [pool release];
    });
    if (raised)
        return raisedToPython(raised);
    if (nibFailed) {
        KelPy_RaiseError((std::string("Could not load nib ") + [nib UTF8String]).c_str());
        return nullptr;
    }
    if (command)
        [command performSelector:@selector(fire) withObject:nil afterDelay:0.0];
    id<KelPyApplication> application = *variable;
    if (![application isRunning]) {
        // Python's arguments are the script's, not documents.
        if ([(id)application respondsToSelector:@selector(ignoreDocumentArguments)])
            [(id)application ignoreDocumentArguments];
        if ([ZNKelPyInterp respondsToSelector:@selector(setApplicationIcon)])
            [ZNKelPyInterp performSelector:@selector(setApplicationIcon)
                                withObject:nil
                                afterDelay:0.0];
        // Python runs again only in what the loop calls, which takes the GIL.
        PyThreadState *saved = PyEval_SaveThread();
        raised = ZNGuard([&] { [application run]; });
        PyEval_RestoreThread(saved);
        if (raised)
            return raisedToPython(raised);
    }
    Py_RETURN_NONE;
}

PyObject *appkitBrowse(PyObject *, PyObject *args) {
    PyObject *objectValue = nullptr, *pathValue = nullptr;
    if (!PyArg_ParseTuple(args, "|OO:browse", &objectValue, &pathValue))
        return nullptr;
    id object = nil, path = nil;
    if (objectValue) {
        object = KelPy_IdFromValueOrError(objectValue);
        if (object == ZNID_FAILED)
            return nullptr;
        ZNAssert(!PyUnicode_Check(objectValue) || object != nil);
    }
    if (objectValue && pathValue) {
        path = KelPy_IdFromValueOrError(pathValue);
        if (path == ZNID_FAILED)
            return nullptr;
    }
    BOOL loaded = NO;
    id raised = ZNGuard([&] { loaded = [ZNInterp loadBrowser]; });
    if (raised || !loaded) {
        PyErr_SetString(PyExc_ImportError, "could not load YB");
        return nullptr;
    }
    id browser = nil;
    raised = ZNGuard([&] {
        browser = [(id<KelPyApplication>)objc_lookUpClass("ZNKelBrowser") browseFromObject:object
                                                                                      path:path];
    });
    if (raised)
        return raisedToPython(raised);
    return KelPy_ValueFromIdOrError(browser);
}

PyObject *appkitInteract(PyObject *, PyObject *) {
    id interp = [ZNKelPyInterp getDefaultInterp];
    if (![interp respondsToSelector:@selector(newWInteractor:)]) {
        KelPy_RaiseError("the window interactor is not available");
        return nullptr;
    }
    id raised = ZNGuard([&] { [(id<KelPyApplication>)interp newWInteractor:nil]; });
    if (raised)
        return raisedToPython(raised);
    Py_RETURN_NONE;
}

PyDoc_STRVAR(kLoadDoc, "load($module, /)\n--\n\n"
                       "Loads the AppKit integration; 1 when it is loaded, else 0.");
PyDoc_STRVAR(kRunDoc, "run($module, /, *, command=None, clazz=None, nib='ZNApplication')\n--\n\n"
                      "Brings up the application and runs its event loop; returns when it ends.\n"
                      "The application is of class clazz (a subclass of NSApplication, by\n"
                      "default ZNApplication) and loads nib: a file when the name holds \".\" or\n"
                      "\"/\", else LINUX_<nib>, then <nib>, from the main bundle, the class's\n"
                      "bundle, then the AppKit framework; the default gives the system's menu.  "
                      "command, a callable, runs once the loop has\n"
                      "started.  When the application already runs, run only schedules\n"
                      "command.  The script's command-line arguments are never opened as\n"
                      "documents.");
PyDoc_STRVAR(kAfterDoc, "after($module, callable, delay=0.0, /)\n--\n\n"
                        "Calls callable with no arguments from the application's run loop after\n"
                        "delay seconds; an exception it raises is logged and shown.");
PyDoc_STRVAR(kBrowseDoc, "browse($module, obj=None, path=None, /)\n--\n\n"
                         "Opens the object browser on obj (a string names an object), with path\n"
                         "such as \"root classes:NSObject/subclasses\" choosing its columns, and\n"
                         "returns the browser.  Needs a running application; ImportError when the\n"
                         "browser cannot be loaded.");
PyDoc_STRVAR(kInteractDoc, "interact($module, /)\n--\n\n"
                           "Opens a window interactor on the default Python interpreter.");

PyMethodDef sAppKitMethods[] = {
    {"load", appkitLoad, METH_VARARGS, kLoadDoc},
    {"run", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(appkitRun)),
     METH_VARARGS | METH_KEYWORDS, kRunDoc},
    {"after", appkitAfter, METH_VARARGS, kAfterDoc},
    {"browse", appkitBrowse, METH_VARARGS, kBrowseDoc},
    {"interact", appkitInteract, METH_VARARGS, kInteractDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef sAppKitDef = {
    PyModuleDef_HEAD_INIT,
    "AppKit",
    "AppKit (KelPy 5.1r2): a graphical application from Python: run it, call Python "
    "later from its event loop, open a window interactor or the object browser.\n\n"
    "    import AppKit\n"
    "    AppKit.run(command=lambda: print(\"running\"))",
    0,
    sAppKitMethods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};
} // namespace

@implementation KelPyScheduledCall

- (id)initWithCallable:(id)callable {
    if ((self = [super init]))
        _callable = [callable retain];
    return self;
}

- (void)dealloc {
    [_callable release];
    [super dealloc];
}

- (void)fire {
    id callable = _callable;
    id raised = ZNGuard([&] { [callable callWithArgs:nil]; });
    if (raised)
        report(raised, [callable respondsToSelector:@selector(pyObjectValue)]
                           ? [callable pyObjectValue]
                           : nullptr);
}

@end

PyMODINIT_FUNC PyInit_AppKit(void) {
    if (sAppKitModule) {
        Py_INCREF(sAppKitModule);
        return sAppKitModule;
    }
    PyObject *kelpy = PyImport_ImportModule("KelPy");
    if (!kelpy)
        return nullptr;
    Py_DECREF(kelpy);
    loadAppKit();
    PyObject *module = PyModule_Create(&sAppKitDef);
    if (!module)
        return nullptr;
    PyObject *version = PyUnicode_FromString(KelPy_VersionName());
    if (!version || PyModule_AddObject(module, "__version__", version) < 0) {
        Py_XDECREF(version);
        Py_DECREF(module);
        return nullptr;
    }
    sAppKitModule = module;
    Py_INCREF(sAppKitModule);
    return sAppKitModule;
}
