// The functions of module KelPy that this unit specifies: lookups, class
// access, library loading, the validity tests, plain conversions and the
// registry values; the rest of the table forwards to other units.
#include "interp/KelPyPrivate.h"
#include "send/KelPySend.h"
#include "objects/KelPyObjects.h"
#include "convert/KelPyConvertPrivate.h"
#include "cdata/KelPyCTypes.h"
#include "define/KelPyDefine.h"
#include "info/KelPyInfo.h"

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

// The other functions' documentation: a signature line Python reads,
// then what the function does.
PyDoc_STRVAR(kClassLookupDoc,
             "class_lookup($module, cname, /)\n--\n\n"
             "The loaded class named cname, or nil when no loaded class has that name.\n"
             "Unlike class_get it loads nothing.");
PyDoc_STRVAR(kDyloadDoc,
             "dyload($module, *libraries)\n--\n\n"
             "Loads the shared libraries in order, so that their classes and C symbols\n"
             "can be used; the first that fails raises ImportError with its message.");
PyDoc_STRVAR(kLoadClassDoc,
             "load_class($module, name, /)\n--\n\n"
             "Imports and returns the Python module called name (one identifier).  The\n"
             "core's class autoload calls it for a class it does not know, so that a\n"
             "module of the class's name can define the class; a name that is not an\n"
             "identifier raises ImportError.");
PyDoc_STRVAR(kIsBadDoc, "is_bad($module, obj, /)\n--\n\n"
                        "False when obj is a usable object; otherwise the reason as a string\n"
                        "(\"not an KelPy object\", \"Dealloc'ed object\", \"Illegal id\", ...).\n"
                        "Never raises for a bad object.");
PyDoc_STRVAR(kIsRRDoc, "is_rr($module, obj, /)\n--\n\n"
                       "True when obj's wrapper holds a reference to it: an instance other than\n"
                       "an autorelease pool or a protocol.  False for nil and for classes.");
PyDoc_STRVAR(kUnparseDoc,
             "unparse($module, obj, /, *, decomp=0, verbose=0)\n--\n\n"
             "The declaration (@interface ... @end) of obj's class, of obj itself when\n"
             "it is a class, or of a protocol.  decomp=1 adds what implements each\n"
             "method (the script of a method written in a script); verbose=1 spells\n"
             "types out instead of naming their typedefs.");
PyDoc_STRVAR(kStructIndexDoc,
             "struct_index($module, encoding, member, /)\n--\n\n"
             "The index of the member called member in the structure or union type\n"
             "encoding (members named in quotes: '{S=\"a\"i\"b\"d}' gives 1 for \"b\").\n"
             "ValueError when there is no such member.");
// Two names share each of these texts; the signature line names the function.
#define TYPE_ENCODE_TEXT                                                                           \
    "The type encoding of the C type text ctype: type_encode(\"unsigned long\")\n"                 \
    "is \"L\".  Typedef and structure names the system knows may be used.\n"                       \
    "ValueError when the text is no C type.  encode_type and type_encode are\n"                    \
    "the same function."
#define TYPE_DECODE_TEXT                                                                           \
    "The C text of the type encoding: type_decode(\"L\") is \"unsigned long\";\n"                  \
    "registered types are spelled by their names.  ValueError for an invalid\n"                    \
    "encoding.  decode_type and type_decode are the same function."
#define CDEFINE_TEXT                                                                               \
    "Reads C and Objective-C declarations (functions, globals, types,\n"                           \
    "structures, classes, categories, protocols) and defines them in the\n"                        \
    "running system: cdefine(\"size_t strlen(const char *);\") makes\n"                            \
    "KelPy.C.strlen callable.  Raises KelPyError with the parser's message.\n"                     \
    "cdef and cdefine are the same function.\n\n"                                                  \
    "Keywords: out=1 returns the parser's listing of what it defined (else\n"                      \
    "None); prefix=\"p\" names the definitions p::name; no_class=1,\n"                             \
    "no_category, no_protocol, no_struct, no_type and no_global leave that\n"                      \
    "kind of declaration undefined, no_def=1 all of them."
PyDoc_STRVAR(kTypeEncodeDoc, "type_encode($module, ctype, /)\n--\n\n" TYPE_ENCODE_TEXT);
PyDoc_STRVAR(kEncodeTypeDoc, "encode_type($module, ctype, /)\n--\n\n" TYPE_ENCODE_TEXT);
PyDoc_STRVAR(kTypeDecodeDoc, "type_decode($module, encoding, /)\n--\n\n" TYPE_DECODE_TEXT);
PyDoc_STRVAR(kDecodeTypeDoc, "decode_type($module, encoding, /)\n--\n\n" TYPE_DECODE_TEXT);
PyDoc_STRVAR(kCdefineDoc, "cdefine($module, text, /, **flags)\n--\n\n" CDEFINE_TEXT);
PyDoc_STRVAR(kCdefDoc, "cdef($module, text, /, **flags)\n--\n\n" CDEFINE_TEXT);
PyDoc_STRVAR(kCPointerDoc,
             "CPointer($module, type='^v', value=None, length=0, auto=0, /)\n--\n\n"
             "A typed C pointer (KelPyCPointer).  type is a pointer type encoding\n"
             "(\"^i\" points to ints); value is None (NULL), an address, or a string,\n"
             "whose UTF-8 characters it points to in a copy it owns; length is the\n"
             "number of elements it covers; a true auto makes it free the memory it\n"
             "allocates when it goes.\n"
             "p[i], slices and list(p) read its elements, p + n moves it; see\n"
             "help(type(p)) for its methods and attributes.");
PyDoc_STRVAR(kMethodDoc, "Method($module, target, name, cls=None, index=0, /)\n--\n\n"
                         "A message object for sending name (a selector such as \"addObject:\",\n"
                         "or a message object) to target: Method(a, \"addObject:\")(x) sends\n"
                         "addObject: x.  With cls the method is looked up from that class (as\n"
                         "msg_send_super does); index picks an earlier definition of the method.\n"
                         "The same objects are what o.name gives.");
PyDoc_STRVAR(kCincludeDoc,
             "cinclude($module, filename, /, cpp=None, **flags)\n--\n\n"
             "Reads the declarations of a header file, as cdefine reads text, with\n"
             "the same keywords.  With preprocessor flags (cpp, such as\n"
             "\"-I/usr/include/GNUstep\") the file is run through the C preprocessor\n"
             "first.");
PyDoc_STRVAR(kCimpDoc, "cimp($module, filename, /)\n--\n\n"
                       "Loads a .cfun declaration file: filename itself, else filename.cfun in\n"
                       "the CFun folder of a Library domain, else a resource of a loaded bundle.\n"
                       "Raises KelPyException when none is found.");
PyDoc_STRVAR(kDefaultGetDoc, "default_get($module, domain, key, /)\n--\n\n"
                             "The user default key of domain (\"Vantor\" holds the system's) as a\n"
                             "string, or None when it is not set.");
PyDoc_STRVAR(kDefaultSetDoc, "default_set($module, domain, key, value, /)\n--\n\n"
                             "Sets the user default key of domain to the string value.");
PyDoc_STRVAR(kDefaultReadDoc, "default_read($module, domain, key, /)\n--\n\n"
                              "The same as default_get: the default as a string, or None.");
PyDoc_STRVAR(kDefaultWriteDoc,
             "default_write($module, domain, key, /)\n--\n\n"
             "The same as default_get: returns the default and changes nothing (use\n"
             "default_set to write one).");
PyDoc_STRVAR(kDefaultDeleteDoc,
             "default_delete($module, domain, key, /)\n--\n\n"
             "The same as default_get: returns the default and deletes nothing.");
PyDoc_STRVAR(kDefaultSyncDoc,
             "default_sync($module, domain, key, /)\n--\n\n"
             "The same as default_get: returns the default (defaults are written when\n"
             "they are set).");

#define KW(fn) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(fn))

} // namespace

extern "C" {
PyMethodDef KelPy_ModuleMethods[] = {
    {"lookup", lookup, METH_VARARGS, kLookupDoc},
    {"class_lookup", classLookup, METH_VARARGS, kClassLookupDoc},
    {"class_get", classGet, METH_VARARGS, kClassGetDoc},
    {"dyload", dyload, METH_VARARGS, kDyloadDoc},
    {"load_class", KelPy_LoadClassFunction, METH_VARARGS, kLoadClassDoc},
    {"is_nil", isNil, METH_VARARGS, kIsNilDoc},
    {"is_bad", isBad, METH_VARARGS, kIsBadDoc},
    {"is_rr", isRR, METH_VARARGS, kIsRRDoc},
    {"unparse", KW(KelPy_Unparse), METH_VARARGS | METH_KEYWORDS, kUnparseDoc},
    {"struct_index", KelPy_StructIndexFunction, METH_VARARGS, kStructIndexDoc},
    {"type_encode", KelPy_TypeEncode, METH_VARARGS, kTypeEncodeDoc},
    {"type_decode", KelPy_TypeDecode, METH_VARARGS, kTypeDecodeDoc},
    {"encode_type", KelPy_TypeEncode, METH_VARARGS, kEncodeTypeDoc},
    {"decode_type", KelPy_TypeDecode, METH_VARARGS, kDecodeTypeDoc},
    {"CPointer", KelPy_CPointerFunction, METH_VARARGS, kCPointerDoc},
    {"Method", KelPy_MethodFunction, METH_VARARGS, kMethodDoc},
    {"py", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(py)), METH_FASTCALL,
     kPyDoc},
    {"obj", obj, METH_VARARGS, kObjDoc},
    {"cdefine", KW(KelPy_cdefine), METH_VARARGS | METH_KEYWORDS, kCdefineDoc},
    {"cdef", KW(KelPy_cdefine), METH_VARARGS | METH_KEYWORDS, kCdefDoc},
    {"cinclude", KW(KelPy_cinclude), METH_VARARGS | METH_KEYWORDS, kCincludeDoc},
    {"cimp", KelPy_cimp, METH_VARARGS, kCimpDoc},
    {"default_get", defaultGet, METH_VARARGS, kDefaultGetDoc},
    {"default_set", defaultSet, METH_VARARGS, kDefaultSetDoc},
    {"default_read", defaultGet, METH_VARARGS, kDefaultReadDoc},
    {"default_write", defaultGet, METH_VARARGS, kDefaultWriteDoc},
    {"default_delete", defaultGet, METH_VARARGS, kDefaultDeleteDoc},
    {"default_sync", defaultGet, METH_VARARGS, kDefaultSyncDoc},
    {nullptr, nullptr, 0, nullptr},
};
}
