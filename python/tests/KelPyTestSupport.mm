#include "KelPyTestSupport.h"

#import <PyNest/ZNPyRuntime.h>

#include <gtest/gtest.h>

PyObject *KelPyTest_Module() {
    static PyObject *module = [] {
        const char *err = nullptr;
        if (ZNPyRuntime_Start(&err) != 0) {
            ADD_FAILURE() << "Python did not start: " << (err ? err : "?");
            return static_cast<PyObject *>(nullptr);
        }
        PyObject *m = PyImport_ImportModule("KelPy");
        if (!m)
            PyErr_Print();
        return m;
    }();
    return module;
}

std::string KelPyTest_Str(PyObject *value) {
    PyObject *text = value ? PyObject_Str(value) : nullptr;
    const char *utf8 = text ? PyUnicode_AsUTF8(text) : nullptr;
    std::string result = utf8 ? utf8 : "<error>";
    Py_XDECREF(text);
    if (!utf8)
        PyErr_Clear();
    return result;
}

PyObject *KelPyTest_Run(const char *code, std::string *error) {
    PyObject *module = KelPyTest_Module();
    if (!module)
        return nullptr;
    PyObject *names = PyDict_New();
    PyDict_SetItemString(names, "__builtins__", PyEval_GetBuiltins());
    PyDict_SetItemString(names, "KelPy", module);
    PyObject *result = PyRun_String(code, Py_file_input, names, names);
    if (!result) {
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        std::string text = KelPyTest_Str(type) + ": " + KelPyTest_Str(value);
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        if (error)
            *error = text;
        else
            ADD_FAILURE() << "Python failed: " << text << "\nin:\n" << code;
        Py_DECREF(names);
        return nullptr;
    }
    Py_DECREF(result);
    return names;
}

PyObject *KelPyTest_Get(PyObject *names, const char *name) {
    return names ? PyDict_GetItemString(names, name) : nullptr;
}
