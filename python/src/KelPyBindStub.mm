// Stand-ins for binding Python classes and adding Python methods, until
// that work lands: each fails with a clear message.
#include "KelPyBind.h"

#include <KelCore/ZNParse.h>

#include <string>

namespace {
const char kNotYet[] = "binding Python classes is not available yet";
}

extern "C" bool KelPy_BindClass(Class, PyObject *, PyObject *, PyObject *, ZNDStr *err) {
    ZNDStr_Append(err, kNotYet, -1);
    return false;
}

extern "C" int KelPy_AddMethods(PyObject *, const char *, PyObject *, PyObject *, int) {
    KelPy_RaiseError(kNotYet);
    return -1;
}

// The ivar group "@{...}" of the documentation, first or after a names
// group "@[...]".
extern "C" int KelPy_DocIvars(PyObject *pythonClass, Class cls, Class superclass, ZNDStr *err) {
    PyObject *doc = PyObject_GetAttrString(pythonClass, "__doc__");
    const char *text = doc && PyUnicode_Check(doc) ? PyUnicode_AsUTF8(doc) : nullptr;
    PyErr_Clear();
    std::string ivars;
    bool found = false;
    for (int group = 0; text && group < 2; group++) {
        while (*text == ' ' || *text == '\t' || *text == '\n' || *text == ';')
            text++;
        if (text[0] != '@' || (text[1] != '{' && text[1] != '['))
            break;
        const char *end = ZNText_SkipToClosing(text + 2, text[1] == '{' ? '}' : ']');
        if (!end || !*end) {
            ZNDStr_Append(err, "unbalanced declaration group in the class documentation", -1);
            Py_XDECREF(doc);
            return 1;
        }
        if (text[1] == '{') {
            ivars.assign(text + 2, end);
            found = true;
        }
        text = end + 1;
    }
    Py_XDECREF(doc);
    if (!found)
        return 4;
    return ZNParse_IvarDecls(KelPy_Lang, cls, superclass, ivars.c_str(), err);
}
