// The Config helper: the core's and every bridge's options, the C globals
// "_cf_<name>", read and written as attributes, also under their aliases.
#include "interp/KelPyPrivate.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNCFun.h>
#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNUnparse.h>

#include <cstring>
#include <string>

namespace {

KELPY_TYPE_RECORD(sConfigType)

struct Alias {
    const char *alias;
    const char *option;
};

const Alias kAliases[] = {
    {"message_trace", "Trace"},
    {"class_redefine_ok", "ClassRedefineOk"},
    {"protocol_redefine_ok", "ProtocolRedefineOk"},
    {"method_description_check", "CheckMethodDescription"},
    {"expert", "Expert"},
    {"runtime_type_check", "RuntimeTypeCheck"},
    {"bad_object_check", "BadObjectCheck"},
    {"overload", "Py_Overload"},
    {"auto_convert", "Py_AutoConvert"},
    {"cx_id2py_level", "Py_Id2Py"},
    {"cx_py2id_level", "Py_Py2Id"},
    {"cx_raw", "Py_RawReturn"},
    {"selmap", "Py_SelectorMap"},
    {"selmap_auto_collect", "SelectorAutoCollect"},
    {"direct_invoke", "Py_DirectInvoke"},
    {"coerce_args", "Py_CoerceArgs"},
    {"old_cfun", "Py_OldCFun"},
};

template <class F> bool guarded(F &&work) {
    KelPyLocalPool pool;
    id raised = ZNGuard(work);
    if (!raised)
        return true;
    KelPy_ErrorFromException(raised);
    return false;
}

PyObject *raise(PyObject *type, ZNDStr *err) {
    PyErr_SetString(type, err->length ? err->string : "unknown error");
    return nullptr;
}

// The text of an option's name: null for a non-string (no error set) and,
// with an error, for a name that cannot be an option's.
const char *optionName(PyObject *name) {
    if (!PyUnicode_Check(name))
        return nullptr;
    Py_ssize_t length = 0;
    const char *text = PyUnicode_AsUTF8AndSize(name, &length);
    if (text && strlen(text) != static_cast<size_t>(length)) {
        PyErr_SetString(PyExc_AttributeError, "a name holds a NUL character");
        return nullptr;
    }
    return text;
}

// The option's C global, or null with AttributeError.
ZNCFunEntry *optionEntry(const char *name) {
    for (const Alias &row : kAliases)
        if (strcmp(row.alias, name) == 0)
            name = row.option;
    std::string global = std::string("_cf_") + name;
    ZNDStrHolder err;
    ZNCFunEntry *entry = nullptr;
    if (!guarded([&] { entry = ZNCFun_LookupGlobal(global.c_str(), 1, err.get()); }))
        return nullptr;
    if (!entry)
        raise(PyExc_AttributeError, err.get());
    return entry;
}

PyObject *members() {
    ZNDStrHolder names;
    if (!guarded([&] { ZNList_CFuns(ZNCFUN_GLOBAL, "_cf_*", names.get()); }))
        return nullptr;
    std::string text = names.c_str();
    for (size_t at = text.find("_cf_"); at != std::string::npos; at = text.find("_cf_", at))
        text.replace(at, 4, "    ");
    return KelPy_SplitWords(text.c_str(), 0, 0);
}

PyObject *configGetAttr(PyObject *self, PyObject *name) {
    KelPy_EnterThread();
    const char *text = optionName(name);
    if (!text && PyErr_Occurred())
        return nullptr;
    if (text && strcmp(text, "__members__") == 0)
        return members();
    if (!text || strncmp(text, "__", 2) == 0)
        return PyObject_GenericGetAttr(self, name);
    ZNCFunEntry *entry = optionEntry(text);
    if (!entry)
        return nullptr;
    ZNDStrHolder err;
    PyObject *value = nullptr;
    int failed = 0;
    if (!guarded([&] {
            failed =
                ZNCValue_Fetch(err.get(), KelPy_Lang, &value, entry->address, entry->parsedType, 0);
        }) ||
        failed) {
        Py_XDECREF(value);
        return PyErr_Occurred() ? nullptr : raise(PyExc_ValueError, err.get());
    }
    if (!value)
        Py_RETURN_NONE;
    return value;
}

int configSetAttr(PyObject *, PyObject *name, PyObject *value) {
    KelPy_EnterThread();
    if (!value)
        return 0; // deleting an option does nothing
    const char *text = optionName(name);
    if (!text) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "not a string");
        return -1;
    }
    ZNCFunEntry *entry = optionEntry(text);
    if (!entry)
        return -1;
    ZNDStrHolder err;
    int failed = 0;
    if (!guarded([&] {
            failed = ZNCValue_Store(err.get(), KelPy_Lang, value, entry->address, entry->parsedType,
                                    0x3000);
        }))
        return -1;
    if (failed) {
        if (!PyErr_Occurred())
            raise(PyExc_ValueError, err.get());
        return -1;
    }
    return 0;
}

} // namespace

namespace {

PyDoc_STRVAR(kConfigDoc,
             "KelPython runtime configuration\n\n"
             "KelPy.Config reads and sets the options of the core and of every bridge\n"
             "as attributes: Config.Trace, Config.Py_Overload = 0.  Config.__members__\n"
             "lists the option names.  Aliases: message_trace, class_redefine_ok,\n"
             "protocol_redefine_ok, method_description_check, expert,\n"
             "runtime_type_check, bad_object_check, overload, auto_convert,\n"
             "cx_id2py_level, cx_py2id_level, cx_raw, selmap, selmap_auto_collect,\n"
             "direct_invoke (a send to a Python method calls it directly),\n"
             "coerce_args, old_cfun.  The options start from the user defaults of\n"
             "their names (ZNPy_Overload, ...).");

} // namespace

extern "C" PyObject *KelPy_InitConfig(void) {
    if (!(sConfigType.tp_flags & Py_TPFLAGS_READY)) {
        sConfigType.tp_name = "KelPyConfig";
        sConfigType.tp_doc = kConfigDoc;
        sConfigType.tp_basicsize = sizeof(PyObject);
        sConfigType.tp_flags = Py_TPFLAGS_DEFAULT;
        sConfigType.tp_getattro = configGetAttr;
        sConfigType.tp_setattro = configSetAttr;
        if (PyType_Ready(&sConfigType) < 0)
            return nullptr;
    }
    KelPy_ReadOptions();
    return PyObject_New(PyObject, &sConfigType);
}
