// Small functions the units of the bridge share: C texts and word lists
// as Python values, identifiers, the current globals and debugging texts.
#include "interp/KelPyPrivate.h"
#include "objects/KelPyObjects.h"

#import <Foundation/Foundation.h>

#include <cctype>
#include <cstring>

#include <KelCore/ZNMaps.h>
#include <KelCore/ZNParse.h>

namespace {

// Appends one field as a str to the tuple or list being collected.
bool appendField(PyObject *list, const char *start, size_t length) {
    PyObject *text = PyUnicode_DecodeUTF8(start, static_cast<Py_ssize_t>(length), "replace");
    if (!text)
        return false;
    int status = PyList_Append(list, text);
    Py_DECREF(text);
    return status == 0;
}

PyObject *finish(PyObject *list, int asList) {
    if (asList)
        return list;
    PyObject *tuple = PyList_AsTuple(list);
    Py_DECREF(list);
    return tuple;
}

// The per-thread text the debugging descriptions are written to.
ZNDStr *debugBuffer() {
    thread_local ZNDStrHolder buffer;
    ZNDStr_SetLength(buffer.get(), 0);
    return buffer.get();
}

// Protocols and other roots may not count references.
unsigned long retainCountOf(id object) {
    if (!object || !class_respondsToSelector(object_getClass(object), @selector(retainCount)))
        return 0;
    return static_cast<unsigned long>([object retainCount]);
}

void appendRepr(ZNDStr *out, PyObject *value) {
    if (KelPy_AppendStr(out, value, 0) < 0)
        ZNDStr_Append(out, "<repr failed>", -1);
}

} // namespace

extern "C" PyObject *KelPy_SplitWords(const char *text, int asList, char separator) {
    PyObject *list = PyList_New(0);
    if (!list)
        return nullptr;
    if (text && separator) {
        const char *start = text;
        while (*start) {
            const char *end = strchr(start, separator);
            size_t length = end ? static_cast<size_t>(end - start) : strlen(start);
            if (!appendField(list, start, length)) {
                Py_DECREF(list);
                return nullptr;
            }
            if (!end)
                break;
            start = end + 1;
        }
    } else if (text) {
        const char *p = text;
        for (;;) {
            while (*p && isspace(static_cast<unsigned char>(*p)))
                p++;
            if (!*p)
                break;
            const char *start = p;
            while (*p && !isspace(static_cast<unsigned char>(*p)))
                p++;
            if (!appendField(list, start, static_cast<size_t>(p - start))) {
                Py_DECREF(list);
                return nullptr;
            }
        }
    }
    return finish(list, asList);
}

extern "C" PyObject *KelPy_StringListToPython(const char *const *strings) {
    if (!strings) {
        PyErr_SetString(PyExc_ValueError, "NULL list");
        return nullptr;
    }
    PyObject *list = PyList_New(0);
    if (!list)
        return nullptr;
    for (const char *const *s = strings; *s; s++)
        if (!appendField(list, *s, strlen(*s))) {
            Py_DECREF(list);
            return nullptr;
        }
    return list;
}

extern "C" PyObject *KelPy_PairsToDict(const char *text) {
    PyObject *words = KelPy_SplitWords(text, 1, 0);
    if (!words)
        return nullptr;
    Py_ssize_t n = PyList_GET_SIZE(words);
    if (n == 0)
        return words; // an empty text gives an empty list
    PyObject *dict = PyDict_New();
    for (Py_ssize_t i = 0; dict && i + 1 < n; i += 2)
        if (PyDict_SetItem(dict, PyList_GET_ITEM(words, i), PyList_GET_ITEM(words, i + 1)) < 0)
            Py_CLEAR(dict);
    Py_DECREF(words);
    return dict;
}

extern "C" const char *KelPy_StringArg(PyObject *value) {
    const char *text = value && PyUnicode_Check(value) ? PyUnicode_AsUTF8(value) : nullptr;
    if (!text) {
        PyErr_Clear();
        PyErr_SetString(PyExc_TypeError, "not a string");
    }
    return text;
}

extern "C" const char *KelPy_NameAfterGenericAttr(PyObject *self, PyObject *name,
                                                  PyObject **found) {
    *found = PyObject_GenericGetAttr(self, name);
    if (*found || !PyErr_ExceptionMatches(PyExc_AttributeError))
        return nullptr;
    PyErr_Clear();
    return PyUnicode_AsUTF8(name);
}

extern "C" int KelPy_AppendStr(ZNDStr *out, PyObject *value, int asStr) {
    PyObject *text = asStr ? PyObject_Str(value) : PyObject_Repr(value);
    Py_ssize_t length = 0;
    const char *utf8 = text ? PyUnicode_AsUTF8AndSize(text, &length) : nullptr;
    if (!utf8) {
        Py_XDECREF(text);
        PyErr_Clear();
        return -1;
    }
    ZNDStr_Append(out, utf8, static_cast<int>(length));
    Py_DECREF(text);
    return 0;
}

extern "C" int KelPy_IsIdentifier(const char *text, int qualified) {
    if (!text)
        return 0;
    return *ZNText_SkipIdentifier(text, qualified) == '\0';
}

extern "C" PyObject *KelPy_GetGlobals(void) {
    PyObject *globals = PyEval_GetGlobals();
    if (globals) {
        Py_INCREF(globals);
        return globals;
    }
    PyObject *main = PyImport_AddModule("__main__"); // borrowed
    if (!main)
        return nullptr;
    globals = PyModule_GetDict(main);
    Py_XINCREF(globals);
    return globals;
}

extern "C" const char *KelPy_ModulePrefix(const char *name) {
    PyObject *globals = KelPy_GetGlobals();
    if (!globals) {
        PyErr_Clear();
        return "KelPy.";
    }
    PyObject *found = PyDict_GetItemString(globals, name); // borrowed, never raises
    Py_DECREF(globals);
    return found ? "" : "KelPy.";
}

extern "C" PyObject *KelPy_ConstructorNames(Class cls) {
    ZNDStrHolder words;
    const char *name = cls ? class_getName(cls) : nullptr;
    if (name)
        ZNConMap_List(name, &words);
    return KelPy_SplitWords(words.c_str(), 0, 0);
}

extern "C" const char *KelPy_DebugDescription(PyObject *value) {
    ZNDStr *out = debugBuffer();
    if (!out)
        return "";
    id object = KelPy_IdForObject(value, nullptr);
    appendRepr(out, value);
    ZNDStr_Appendf(out, "[%ld]", static_cast<long>(Py_REFCNT(value)));
    if (object != ZNID_FAILED) {
        ZNDStr_Append(out, "=", -1);
        ZNId_AppendName(object, out);
        ZNDStr_Appendf(out, "[%lu]", retainCountOf(object));
    }
    return out->string;
}

extern "C" const char *KelPy_DebugDescriptionOfId(id object) {
    ZNDStr *out = debugBuffer();
    if (!out)
        return "";
    ZNId_AppendName(object, out);
    ZNDStr_Appendf(out, "[%lu]", retainCountOf(object));
    if (PyObject *value = KelPy_LookupId(object)) {
        ZNDStr_Append(out, "=", -1);
        appendRepr(out, value);
        ZNDStr_Appendf(out, "[%ld]", static_cast<long>(Py_REFCNT(value)));
    }
    return out->string;
}

extern "C" void KelPy_WrapIndented(const char *text, ZNDStr *out) {
    if (!text)
        return;
    if (strcmp(text, "\n") == 0) {
        ZNDStr_Append(out, text, -1);
        return;
    }
    ZNDStr_Append(out, "if 1:\n\t", -1);
    for (const char *p = text; *p; p++) {
        ZNDStr_Append(out, p, 1);
        if (*p == '\n' && p[1])
            ZNDStr_Append(out, "\t", 1);
    }
    size_t length = strlen(text);
    if (length == 0 || text[length - 1] != '\n')
        ZNDStr_Append(out, "\n", 1);
}

extern "C" int KelPy_IsSpecialName(const char *name) {
    size_t length = name ? strlen(name) : 0;
    return length > 4 && strncmp(name, "__", 2) == 0 && strcmp(name + length - 2, "__") == 0;
}
