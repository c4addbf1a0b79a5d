// Declarations from Python: cdefine (cdef) parses declaration text,
// cinclude a header file (preprocessed first when given preprocessor
// flags), cimp imports the declarations of a standard file.
#include "interp/KelPyPrivate.h"
#include "interp/KelPyGuard.h"
#include "define/KelPyDefine.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNInfo.h>
#include <KelCore/ZNInterp.h>
#include <KelCore/ZNParse.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr int kDefaultFlags = 0x77;

struct FlagKeyword {
    const char *name;
    int set;
    int clear;
};

// Applied in this order.
const FlagKeyword kFlagKeywords[] = {
    {"out", ZNPARSE_LIST | ZNPARSE_LIST2, 0},      {"no_protocol", 0, ZNPARSE_DEFINE_PROTOCOLS},
    {"no_category", 0, ZNPARSE_DEFINE_CATEGORIES}, {"no_class", 0, ZNPARSE_DEFINE_CLASSES},
    {"no_struct", 0, ZNPARSE_DEFINE_STRUCTS},      {"no_type", 0, ZNPARSE_DEFINE_TYPEDEFS},
    {"no_global", 0, ZNPARSE_DEFINE_CFUNS},        {"no_def", 0, kDefaultFlags},
};

struct DeclOptions {
    int flags = kDefaultFlags;
    const char *prefix = nullptr;
    const char *cpp = nullptr;
};

// A string keyword, or false with TypeError "<name> flag is not a string".
bool stringKeyword(PyObject *keywords, const char *name, const char **out) {
    PyObject *value = PyDict_GetItemString(keywords, name);
    if (!value)
        return true;
    *out = PyUnicode_Check(value) ? PyUnicode_AsUTF8(value) : nullptr;
    if (!*out) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "%s flag is not a string", name);
        return false;
    }
    return true;
}

bool readOptions(PyObject *keywords, DeclOptions *options) {
    if (!keywords)
        return true;
    for (const FlagKeyword &row : kFlagKeywords) {
        PyObject *value = PyDict_GetItemString(keywords, row.name);
        if (!value)
            continue;
        if (!PyLong_Check(value)) {
            PyErr_Format(PyExc_TypeError, "%s flag is not a boolean", row.name);
            return false;
        }
        if (PyObject_IsTrue(value))
            options->flags = (options->flags & ~row.clear) | row.set;
    }
    if (!stringKeyword(keywords, "prefix", &options->prefix) ||
        !stringKeyword(keywords, "cpp", &options->cpp))
        return false;
    if (options->prefix) {
        const char *end = ZNText_SkipIdentifier(options->prefix, 0);
        if (end == options->prefix || *end) {
            PyErr_SetString(PyExc_TypeError, "illegal prefix");
            return false;
        }
    }
    PyErr_Clear();
    return true;
}

// The parser's listing when asked for, else None.
PyObject *parse(const char *fileName, const char *text, const DeclOptions &options) {
    ZNDStrHolder result;
    int failed = 0;
    KelPyGuard guarded;
    id raised = guarded.run([&] {
        failed = ZNParse_Declarations(KelPy_Lang, fileName, text, options.prefix, result.get(),
                                      options.flags);
    });
    if (raised) {
        KelPy_ErrorFromException(raised);
        return nullptr;
    }
    if (failed) {
        KelPy_RaiseErrorStr(result.get());
        return nullptr;
    }
    if ((options.flags & (ZNPARSE_LIST | ZNPARSE_LIST2)) == (ZNPARSE_LIST | ZNPARSE_LIST2))
        return PyUnicode_FromStringAndSize(result.c_str(), result.length());
    Py_RETURN_NONE;
}

} // namespace

extern "C" PyObject *KelPy_cdefine(PyObject *, PyObject *args, PyObject *keywords) {
    const char *text;
    if (!PyArg_ParseTuple(args, "s:cdefine", &text))
        return nullptr;
    DeclOptions options;
    if (!readOptions(keywords, &options))
        return nullptr;
    KelPy_EnterThread();
    KelPyLocalPool pool;
    return parse(nullptr, text, options);
}

extern "C" PyObject *KelPy_cinclude(PyObject *, PyObject *args, PyObject *keywords) {
    const char *fileName;
    DeclOptions options;
    if (!PyArg_ParseTuple(args, "s|s:cinclude", &fileName, &options.cpp))
        return nullptr;
    if (!readOptions(keywords, &options))
        return nullptr;
    KelPy_EnterThread();
    KelPyLocalPool pool;
    if (!options.cpp)
        return parse(fileName, nullptr, options);
    ZNDStrHolder output, messages;
    int failed = 0;
    KelPyGuard guarded;
    id raised = guarded.run([&] {
        failed = ZNParse_PreprocessFile(fileName, output.get(), options.cpp, messages.get());
    });
    if (raised) {
        KelPy_ErrorFromException(raised);
        return nullptr;
    }
    if (failed) {
        KelPy_RaiseErrorStr(messages.get());
        return nullptr;
    }
    if (messages.length() > 0)
        KelPy_LogWarning("%s", messages.c_str());
    return parse(nullptr, output.c_str(), options);
}

extern "C" PyObject *KelPy_cimp(PyObject *, PyObject *args) {
    const char *name;
    if (!PyArg_ParseTuple(args, "s:cimp", &name))
        return nullptr;
    KelPy_EnterThread();
    KelPyLocalPool pool;
    id raised =
        ZNGuard([&] { [ZNInterp cimpFromStandardPath:[NSString stringWithUTF8String:name]]; });
    if (raised) {
        KelPy_ErrorFromException(raised);
        return nullptr;
    }
    Py_RETURN_NONE;
}
