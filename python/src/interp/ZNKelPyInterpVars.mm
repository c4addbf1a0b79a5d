// ZNKelPyInterp: variables by dotted name, modules, namespaces and the
// library path (the list sys.path).
#include "interp/KelPyInterpPrivate.h"
#include "convert/KelPyConvertPrivate.h"

#import <Foundation/Foundation.h>
#import <KelCore/ZNNamespace.h>
#import <KelPy/ZNKelPyInterp.h>
#import <KelPy/ZNPyObject.h>

#include <KelCore/ZNException.h>

#include <string>

namespace {

// A dictionary's item, else the item of the object's __dict__, else its
// attribute; new reference, or NULL with no error set when there is none.
PyObject *getKey(PyObject *object, const char *key) {
    if (PyDict_Check(object)) {
        PyObject *item = PyDict_GetItemString(object, key);
        return Py_XNewRef(item);
    }
    PyObject *dict = PyObject_GetAttrString(object, "__dict__");
    if (dict && PyDict_Check(dict)) {
        PyObject *item = PyDict_GetItemString(dict, key);
        if (item) {
            Py_INCREF(item);
            Py_DECREF(dict);
            return item;
        }
    }
    Py_XDECREF(dict);
    PyErr_Clear();
    PyObject *value = PyObject_GetAttrString(object, key);
    if (!value)
        PyErr_Clear();
    return value;
}

int setKey(PyObject *object, const char *key, PyObject *value) {
    if (PyDict_Check(object))
        return PyDict_SetItemString(object, key, value);
    return PyObject_SetAttrString(object, key, value);
}

void noAttribute(PyObject *object, const char *key) {
    PyErr_Format(PyExc_AttributeError, "object %R has no attribute '%s'", object, key);
}

// Walks the components before the last; the object holding the last
// (new reference) and the last component, or NULL with the error.
PyObject *walk(PyObject *start, const char *name, std::string *last) {
    PyObject *current = Py_NewRef(start);
    std::string path = name;
    size_t begin = 0;
    for (size_t dot; (dot = path.find('.', begin)) != std::string::npos; begin = dot + 1) {
        std::string component = path.substr(begin, dot - begin);
        PyObject *next = getKey(current, component.c_str());
        if (!next) {
            noAttribute(current, component.c_str());
            Py_DECREF(current);
            return nullptr;
        }
        Py_DECREF(current);
        current = next;
    }
    *last = path.substr(begin);
    return current;
}

// The globals a module argument stands for (new reference).
PyObject *startFor(ZNKelPyInterp *interp, PyObject *module) {
    if (!KelPyInterp_IsDefaultModule(module))
        return Py_NewRef(module);
    return [interp pyGetModuleName:nullptr];
}

[[noreturn]] void raisePending(KelPyGILGuard &gil) { KelPyInterp_RaisePythonError(gil); }

id valueOrRaise(KelPyGILGuard &gil, PyObject *object) {
    if (!object)
        raisePending(gil);
    id value = [ZNPyObject valueWithPyObjectValue:object];
    Py_DECREF(object);
    return value;
}

PyObject *sysPath() {
    PyObject *path = PySys_GetObject("path");
    return path && PyList_Check(path) ? path : nullptr;
}

bool isTopScope(id scope) {
    return !scope || [scope isEqual:ZNScopeGlobal] || [scope isEqual:ZNScopeLocal];
}

} // namespace

@implementation ZNKelPyInterp (Variables)

- (PyObject *)pyGetModuleName:(const char *)name {
    if (!name) {
        PyObject *main = PyImport_AddModule("__main__");
        return Py_XNewRef(main);
    }
    return PyImport_ImportModule(name);
}

- (id)getModuleName:(NSString *)name {
    const char *text = name ? [name UTF8String] : nullptr;
    KelPyGILGuard gil;
    return valueOrRaise(gil, [self pyGetModuleName:text]);
}

- (PyObject *)pyGetVariable:(const char *)name inPyModule:(PyObject *)module {
    PyObject *start = startFor(self, module);
    if (!start)
        return nullptr;
    std::string last;
    PyObject *holder = walk(start, name ? name : "", &last);
    Py_DECREF(start);
    if (!holder)
        return nullptr;
    PyObject *value = getKey(holder, last.c_str());
    if (!value)
        noAttribute(holder, last.c_str());
    Py_DECREF(holder);
    return value;
}

- (BOOL)pySetVariable:(const char *)name inPyModule:(PyObject *)module toPyValue:(PyObject *)value {
    PyObject *start = startFor(self, module);
    if (!start)
        return NO;
    std::string last;
    PyObject *holder = walk(start, name ? name : "", &last);
    Py_DECREF(start);
    if (!holder)
        return NO;
    int status = setKey(holder, last.c_str(), value ? value : Py_None);
    Py_DECREF(holder);
    return status == 0;
}

- (id)getVariable:(NSString *)name inModule:(id)module {
    const char *text = [name UTF8String];
    KelPyGILGuard gil;
    PyObject *target = module ? [(ZNPyObject *)module pyObjectValue] : nullptr;
    return valueOrRaise(gil, [self pyGetVariable:text inPyModule:target]);
}

- (void)setVariable:(NSString *)name inModule:(id)module toValue:(id)value {
    const char *text = [name UTF8String];
    KelPyGILGuard gil;
    PyObject *target = module ? [(ZNPyObject *)module pyObjectValue] : nullptr;
    PyObject *object = value ? [(ZNPyObject *)value pyObjectValue] : Py_None;
    if (![self pySetVariable:text inPyModule:target toPyValue:object])
        raisePending(gil);
}

- (id)getValueForVariableNamed:(NSString *)name inScope:(id)scope otherFlags:(unsigned int)flags {
    (void)flags;
    return [self getVariable:name inModule:[self _getPyModuleForNamespace:scope]];
}

- (void)setVariableNamed:(NSString *)name
                 inScope:(id)scope
                 toValue:(id)value
              otherFlags:(unsigned int)flags {
    (void)flags;
    [self setVariable:name
             inModule:[self _getPyModuleForNamespace:scope]
              toValue:[self coerceValue:value]];
}

- (id)_getPyModuleForNamespace:(id)ns {
    if (isTopScope(ns))
        return [self getModuleName:nil];
    if (![ns isKindOfClass:[ZNNamespace class]])
        [NSException raise:NSGenericException format:@"illegal namespace %@", ns];
    ZNNamespace *space = ns;
    if (![space parent])
        return [self getModuleName:[space name]];
    id parent = [self _getPyModuleForNamespace:[space parent]];
    const char *key = [[space name] UTF8String];
    KelPyGILGuard gil;
    PyObject *value = getKey([(ZNPyObject *)parent pyObjectValue], key ? key : "");
    if (!value)
        noAttribute([(ZNPyObject *)parent pyObjectValue], key ? key : "");
    return valueOrRaise(gil, value);
}

// A missing module is made with PyModule_New and entered in sys.modules
// and __main__: evaluating "import <name>" would run the name as code.
- (ZNNamespace *)getNamespaceNamed:(NSString *)name
                       inNamespace:(ZNNamespace *)parent
                            create:(BOOL)create {
    ZNNamespace *space = [ZNNamespace namespaceWithName:name inNamespace:parent inInterp:self];
    id parentModule = parent ? [self _getPyModuleForNamespace:parent] : nil;
    const char *key = [name UTF8String];
    KelPyGILGuard gil;
    if (!key)
        return nil;
    if (!parent) {
        PyObject *module = PyImport_ImportModule(key);
        if (module) {
            Py_DECREF(module);
            return space;
        }
        PyErr_Clear();
        if (!create)
            return nil;
        module = PyModule_New(key);
        bool ok = module && PyModule_AddStringConstant(module, "__doc__", "Namespace") == 0 &&
                  PyDict_SetItemString(PyImport_GetModuleDict(), key, module) == 0;
        PyObject *main = ok ? PyImport_AddModule("__main__") : nullptr;
        ok = main && PyObject_SetAttrString(main, key, module) == 0;
        Py_XDECREF(module);
        if (!ok)
            raisePending(gil);
        return space;
    }
    PyObject *holder = [(ZNPyObject *)parentModule pyObjectValue];
    PyObject *value = getKey(holder, key);
    if (value) {
        Py_DECREF(value);
        return space;
    }
    if (!create)
        return nil;
    PyObject *dict = PyDict_New();
    int status = dict ? setKey(holder, key, dict) : -1;
    Py_XDECREF(dict);
    if (status < 0)
        raisePending(gil);
    return space;
}

- (NSArray *)libPath {
    KelPyGILGuard gil;
    PyObject *path = sysPath();
    ZNDStrHolder err;
    id array = path ? KelPy_DeepIdFromValue(path, &err) : ZNID_FAILED;
    if (array == ZNID_FAILED) {
        PyErr_Clear();
        gil.release();
        [NSException raise:NSGenericException format:@"cannot get python path"];
    }
    return array;
}

- (void)addToLibPath:(NSString *)directory {
    [super addToLibPath:directory];
    const char *text = [[directory description] lossyCString];
    KelPyGILGuard gil;
    PyObject *path = sysPath();
    PyObject *entry = PyUnicode_FromString(text ? text : "");
    if (!path || !entry || PyList_Append(path, entry) < 0)
        PyErr_Clear();
    Py_XDECREF(entry);
}

- (void)setLibPath:(NSArray *)directories {
    [super setLibPath:directories];
    KelPyGILGuard gil;
    ZNDStrHolder err;
    PyObject *list = KelPy_DeepValueFromId(directories, &err);
    if (!list || PySys_SetObject("path", list) < 0)
        PyErr_Clear();
    Py_XDECREF(list);
}

@end
