// ZNKelPyInterp: compiling and running text, with and without an
// interactor, and the reports of Python errors.
#include "interp/KelPyInterpPrivate.h"

#import <Foundation/Foundation.h>
#import <KelCore/ZNInteractor.h>
#import <KelPy/ZNKelPyInterp.h>
#import <KelPy/ZNPyObject.h>

#include <KelCore/Bridge/ZNDispatch.h>
#include <KelCore/ZNException.h>
#include <KelCore/Bridge/ZNInterpEntry.h>

namespace {

// The last result of -evalCString:..., per thread: another thread's call
// never overwrites a text still in use.
thread_local ZNDStrHolder tResultBuffer;

PyObject *builtinsModule() {
    static PyObject *module;
    if (!module)
        module = PyImport_ImportModule("builtins");
    return module;
}

// Without an interactor, expression statements only store their value.
PyObject *storeValue(PyObject *, PyObject *value) {
    if (value != Py_None && PyObject_SetAttrString(builtinsModule(), "_", value) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

PyMethodDef sStoreValueDef = {"displayhook", storeValue, METH_O,
                              "Stores the value of an expression statement in builtins._"};

// The globals of a module argument (new reference).
PyObject *globalsFor(PyObject *module) {
    if (KelPyInterp_IsDefaultModule(module)) {
        PyObject *main = PyImport_AddModule("__main__");
        PyObject *dict = main ? PyModule_GetDict(main) : nullptr;
        Py_XINCREF(dict);
        return dict;
    }
    if (PyDict_Check(module))
        return Py_NewRef(module);
    if (PyModule_Check(module))
        return Py_NewRef(PyModule_GetDict(module));
    KelPy_RaiseError("illegal python module");
    return nullptr;
}

// Runs Python's stream and hook changes with the pending error kept.
template <class F> void keepingError(F &&f) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    f();
    PyErr_Clear();
    PyErr_Restore(type, value, traceback);
}

PyObject *runQuiet(PyObject *code, PyObject *globals, PyObject *locals) {
    PyObject *builtins = builtinsModule();
    if (!builtins || PyObject_SetAttrString(builtins, "_", Py_None) < 0)
        return nullptr;
    PyObject *hook = PyCFunction_New(&sStoreValueDef, nullptr);
    if (!hook)
        return nullptr;
    PyObject *saved = Py_XNewRef(PySys_GetObject("displayhook"));
    PyObject *result = nullptr;
    if (PySys_SetObject("displayhook", hook) == 0)
        result = PyEval_EvalCode(code, globals, locals);
    keepingError([&] { PySys_SetObject("displayhook", saved); });
    Py_XDECREF(saved);
    Py_DECREF(hook);
    if (!result)
        return nullptr;
    Py_DECREF(result);
    // A script that deleted the name left no value.
    PyObject *value = PyObject_GetAttrString(builtins, "_");
    if (!value && PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
        value = Py_NewRef(Py_None);
    }
    return value;
}

const char *const kStreams[] = {"stdout", "stderr", "stdin"};

PyObject *runInteracting(ZNKelPyInterp *interp, PyObject *code, PyObject *globals, PyObject *locals,
                         id interactor) {
    PyObject *streams[3] = {KelPyWriter_New(interactor), KelPyWriter_New(interactor),
                            KelPyReader_new(interactor)};
    PyObject *saved[3] = {nullptr, nullptr, nullptr};
    PyObject *result = nullptr;
    bool ok = streams[0] && streams[1] && streams[2];
    id previous = [interp _interactor];
    [interp _setInteractor:interactor];
    for (int i = 0; i < 3 && ok; i++) {
        saved[i] = Py_XNewRef(PySys_GetObject(kStreams[i]));
        ok = PySys_SetObject(kStreams[i], streams[i]) == 0;
    }
    if (ok)
        result = PyEval_EvalCode(code, globals, locals);
    keepingError([&] {
        for (int i = 0; i < 3; i++)
            if (saved[i])
                PySys_SetObject(kStreams[i], saved[i]);
        if (KelPyWriter_NeedsLineBreak(streams[0])) {
            id failure = nil;
            Py_BEGIN_ALLOW_THREADS failure =
                ZNGuard([&] { [(ZNInteractor *)interactor printOut:@"\n"]; });
            Py_END_ALLOW_THREADS(void) failure;
        }
    });
    [interp _setInteractor:previous];
    for (int i = 0; i < 3; i++) {
        Py_XDECREF(saved[i]);
        Py_XDECREF(streams[i]);
    }
    return result;
}

// Ends the process as Python does when the pending error is SystemExit.
void exitOnSystemExit() {
    if (PyErr_Occurred() && PyErr_ExceptionMatches(PyExc_SystemExit))
        PyErr_Print();
}

NSString *pendingReport() {
    exitOnSystemExit();
    ZNDStrHolder text;
    KelPyInterp_FormatPendingError(&text);
    ZNDStr *ds = &text;
    while (ds->length > 0 && ds->string[ds->length - 1] == '\n')
        ZNDStr_SetLength(ds, ds->length - 1);
    return [NSString stringWithUTF8String:ds->string] ?: @"Python error";
}

[[noreturn]] void raisePending(KelPyGILGuard &gil, NSString *name) {
    KelPyInterp_RaisePending(gil, name);
}

} // namespace

void KelPyInterp_RaisePending(KelPyGILGuard &gil, id name) {
    NSString *report = pendingReport();
    gil.release();
    [[NSException exceptionWithName:name reason:report userInfo:nil] raise];
    __builtin_unreachable();
}

void KelPyInterp_RaisePythonError(KelPyGILGuard &gil) {
    exitOnSystemExit();
    id exception = KelPy_ExceptionFromError();
    gil.release();
    ZNException_Reraise(exception);
}

extern "C" void KelPyInterp_FormatPendingError(ZNDStr *out) {
    if (!PyErr_Occurred()) {
        ZNDStr_Append(out, "unknown Python error", -1);
        return;
    }
    int before = out->length;
    KelPy_FormatError(out, nullptr);
    if (out->length == before)
        ZNDStr_Append(out, "Python error", -1);
}

@interface ZNKelPyInterp (EvaluationPrivate)
- (id)_evaluate:(NSString *)source
       filename:(const char *)filename
     interactor:(id)interactor
          scope:(id)scope;
- (id)_enteredInvoke:(id)compiled arguments:(NSArray *)arguments interactor:(id)interactor;
@end

@implementation ZNKelPyInterp (Evaluation)

// File input is parsed into statements and compiled as one interactive
// input, so that every expression statement reaches sys.displayhook.
- (PyObject *)pyCompileCString:(const char *)text single:(BOOL)single filename:(const char *)name {
    if (!name)
        name = "<string>";
    if (!text)
        text = "";
    if (single)
        return Py_CompileString(text, name, Py_single_input);
    PyCompilerFlags flags = _PyCompilerFlags_INIT;
    flags.cf_flags = PyCF_ONLY_AST;
    PyObject *tree = Py_CompileStringExFlags(text, name, Py_file_input, &flags, -1);
    if (!tree)
        return nullptr;
    PyObject *body = PyObject_GetAttrString(tree, "body");
    Py_DECREF(tree);
    PyObject *ast = body ? PyImport_ImportModule("ast") : nullptr;
    PyObject *node = ast ? PyObject_CallMethod(ast, "Interactive", "O", body) : nullptr;
    Py_XDECREF(ast);
    Py_XDECREF(body);
    PyObject *code =
        node ? PyObject_CallMethod(builtinsModule(), "compile", "Oss", node, name, "single")
             : nullptr;
    Py_XDECREF(node);
    return code;
}

- (PyObject *)pyEvalCode:(PyObject *)code
                filename:(const char *)filename
              inPyModule:(PyObject *)module
                  locals:(PyObject *)locals
              interactor:(id)interactor {
    (void)filename;
    // Every run of Python code from Objective-C starts here.
    ZNDStrHolder nested;
    if (ZNMethod_StackExhausted(ZNThread_State(), nested.get())) {
        PyErr_SetString(PyExc_RecursionError, nested.c_str());
        return nullptr;
    }
    PyObject *globals = globalsFor(module);
    if (!globals)
        return nullptr;
    if (!PyDict_GetItemString(globals, "__builtins__") &&
        PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) < 0) {
        Py_DECREF(globals);
        return nullptr;
    }
    if (!locals)
        locals = globals;
    PyObject *result = interactor ? runInteracting(self, code, globals, locals, interactor)
                                  : runQuiet(code, globals, locals);
    Py_DECREF(globals);
    return result;
}

- (PyObject *)pyEvalCString:(const char *)text
                     single:(BOOL)single
                   filename:(const char *)filename
                 inPyModule:(PyObject *)module
                     locals:(PyObject *)locals
                 interactor:(id)interactor {
    PyObject *code = [self pyCompileCString:text single:single filename:filename];
    if (!code)
        return nullptr;
    PyObject *result = [self pyEvalCode:code
                               filename:filename
                             inPyModule:module
                                 locals:locals
                             interactor:interactor];
    Py_DECREF(code);
    return result;
}

- (int)pyEvalFile:(const char *)path {
    FILE *file = path ? fopen(path, "r") : nullptr;
    if (!file) {
        PyErr_Format(PyExc_IOError, "cannot open file '%s'", path ? path : "");
        return 1;
    }
    PyObject *main = PyImport_AddModule("__main__");
    PyObject *globals = main ? PyModule_GetDict(main) : nullptr;
    PyObject *result =
        globals ? PyRun_FileExFlags(file, path, Py_file_input, globals, globals, 1, nullptr)
                : nullptr;
    if (!globals)
        fclose(file);
    if (!result)
        return 1;
    Py_DECREF(result);
    return 0;
}

- (id)evaluate:(NSString *)source
    interactor:(id)interactor
      debugger:(NSString *)debugger
         scope:(id)scope
    otherFlags:(unsigned int)flags {
    (void)debugger;
    (void)flags;
    return [self _evaluate:source filename:"<string>" interactor:interactor scope:scope];
}

- (id)_evaluate:(NSString *)source
       filename:(const char *)filename
     interactor:(id)interactor
          scope:(id)scope {
    id value = nil;
    ZNInterpEnter([&] {
        id module = [self _getPyModuleForNamespace:scope];
        const char *text = [source UTF8String];
        KelPyGILGuard gil;
        PyObject *result = [self pyEvalCString:text
                                        single:NO
                                      filename:filename
                                    inPyModule:[module pyObjectValue]
                                        locals:nullptr
                                    interactor:interactor];
        if (!result)
            raisePending(gil, ZNInterpErrorException);
        value = [ZNPyObject valueWithPyObjectValue:result];
        Py_DECREF(result);
    });
    return value;
}

- (id)evaluateFile:(NSString *)path
        interactor:(id)interactor
          debugger:(NSString *)debugger
             scope:(id)scope
        otherFlags:(unsigned int)flags {
    (void)debugger;
    (void)flags;
    NSString *source = [NSString stringWithContentsOfFile:path];
    if (!source)
        [NSException raise:NSGenericException format:@"Cannot read file %@", path];
    return [self _evaluate:source filename:[path lossyCString] interactor:interactor scope:scope];
}

- (id)compileAndLoad:(NSString *)source scope:(id)scope otherFlags:(unsigned int)flags {
    (void)scope;
    (void)flags;
    const char *text = [source UTF8String];
    KelPyGILGuard gil;
    PyObject *code = [self pyCompileCString:text single:NO filename:"<string>"];
    if (!code)
        KelPyInterp_RaisePythonError(gil);
    id value = [ZNPyObject valueWithPyObjectValue:code];
    Py_DECREF(code);
    return value;
}

- (id)invoke:(id)compiled
     arguments:(NSArray *)arguments
    interactor:(id)interactor
      debugger:(NSString *)debugger
         scope:(id)scope
    otherFlags:(unsigned int)flags {
    (void)debugger;
    (void)scope;
    (void)flags;
    id value = nil;
    ZNInterpEnter(
        [&] { value = [self _enteredInvoke:compiled arguments:arguments interactor:interactor]; });
    return value;
}

- (id)_enteredInvoke:(id)compiled arguments:(NSArray *)arguments interactor:(id)interactor {
    NSUInteger count = [arguments count];
    NSMutableArray *values = [NSMutableArray arrayWithCapacity:count];
    for (NSUInteger i = 0; i < count; i++) {
        id value = [self coerceValue:[arguments objectAtIndex:i]];
        [values addObject:value ? value : [NSNull null]];
    }
    PyObject *code = [[self coerceValue:compiled] pyObjectValue];
    KelPyGILGuard gil;
    PyObject *locals = PyDict_New();
    for (NSUInteger i = 0; locals && i < count; i++) {
        if (i == 1)
            continue;
        id value = [values objectAtIndex:i];
        PyObject *object =
            [value respondsToSelector:@selector(pyObjectValue)] ? [value pyObjectValue] : Py_None;
        char name[32];
        if (i == 0)
            snprintf(name, sizeof name, "self");
        else if (i == 2)
            snprintf(name, sizeof name, "sender");
        else
            snprintf(name, sizeof name, "arg%d", static_cast<int>(i) - 1);
        PyDict_SetItemString(locals, name, object ? object : Py_None);
    }
    PyObject *result = locals && code ? [self pyEvalCode:code
                                                filename:nullptr
                                              inPyModule:nullptr
                                                  locals:locals
                                              interactor:interactor]
                                      : nullptr;
    Py_XDECREF(locals);
    if (!result) {
        if (!PyErr_Occurred())
            KelPy_RaiseError("nothing to invoke");
        KelPyInterp_RaisePythonError(gil);
    }
    id value = [ZNPyObject valueWithPyObjectValue:result];
    Py_DECREF(result);
    return value;
}

- (id)evalString:(NSString *)source {
    return [self evalString:source inModule:nil interactor:nil];
}

- (id)evalString:(NSString *)source inModule:(id)module interactor:(id)interactor {
    id value = nil;
    ZNInterpEnter([&] {
        const char *text = [source UTF8String];
        PyObject *target = [module respondsToSelector:@selector(pyObjectValue)]
                               ? [(ZNPyObject *)module pyObjectValue]
                               : nullptr;
        KelPyGILGuard gil;
        PyObject *result = [self pyEvalCString:text
                                        single:NO
                                      filename:"<string>"
                                    inPyModule:target
                                        locals:nullptr
                                    interactor:interactor];
        if (!result)
            raisePending(gil, ZNInterpErrorException);
        value = [ZNPyObject valueWithPyObjectValue:result];
        Py_DECREF(result);
    });
    return value;
}

- (const char *)evalCString:(const char *)text
                  errorCode:(int *)code
                   filename:(const char *)filename
                 interactor:(id)interactor {
    KelPyGILGuard gil;
    PyObject *result = [self pyEvalCString:text
                                    single:NO
                                  filename:filename
                                inPyModule:nullptr
                                    locals:nullptr
                                interactor:interactor];
    ZNDStr_SetLength(&tResultBuffer, 0);
    int status = 0;
    if (!result) {
        exitOnSystemExit();
        KelPyInterp_FormatPendingError(&tResultBuffer);
        status = 1;
    } else {
        if (result != Py_None && KelPy_AppendStr(&tResultBuffer, result, 1) < 0)
            ZNDStr_Append(&tResultBuffer, "<unprintable value>", -1);
        Py_DECREF(result);
    }
    if (code)
        *code = status;
    return tResultBuffer.c_str();
}

@end
