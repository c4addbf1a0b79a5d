// Text between Python and C: str and NSString through UTF-16, and the C
// string, atom and char-array slots of the converter table.  C strings are
// UTF-8; bytes that are no UTF-8 come through as escaped surrogates.
#include "convert/KelPyConvertPrivate.h"
#include "interp/KelPyGuard.h"

#include <KelCore/Bridge/ZNConvertGeneric.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/Bridge/ZNThread.h>
#include <KelCore/ZNType.h>

#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

extern "C" PyObject *KelPyText_FromNSString(id string, ZNDStr *err) {
    if (PyObject *known = KelPyText_CachedStr(string))
        return known;
    NSString *s = (NSString *)string;
    constexpr NSUInteger kInline = 64;
    unichar inline_[kInline];
    std::vector<unichar> heap;
    unichar *characters = inline_;
    NSUInteger length = 0;
    KelPyGuard guarded;
    id failure = guarded.run([&] {
        length = [s length];
        if (length > kInline) {
            heap.resize(length);
            characters = heap.data();
        }
        if (length)
            [s getCharacters:characters range:NSMakeRange(0, length)];
    });
    if (failure) {
        ZNDStr_Appendf(err, "%s", [[failure description] UTF8String] ?: "exception");
        return nullptr;
    }
    PyObject *value;
    unichar widest = 0;
    for (NSUInteger k = 0; k < length; k++)
        widest |= characters[k];
    if (widest < 0x80) {
        value = PyUnicode_New((Py_ssize_t)length, 0x7f);
        if (value) {
            Py_UCS1 *bytes = PyUnicode_1BYTE_DATA(value);
            for (NSUInteger k = 0; k < length; k++)
                bytes[k] = (Py_UCS1)characters[k];
        }
    } else {
        int byteOrder = -1; // little-endian, no byte-order mark
        // An unpaired surrogate of the NSString stays one in the str.
        value = PyUnicode_DecodeUTF16(reinterpret_cast<const char *>(characters),
                                      (Py_ssize_t)(length * sizeof(unichar)), "surrogatepass",
                                      &byteOrder);
    }
    if (!value) {
        PyErr_Clear();
        ZNDStr_Append(err, "cannot get string contents", -1);
        return nullptr;
    }
    KelPyText_KeepStr(string, value);
    return value;
}

extern "C" id KelPyText_ToNSString(PyObject *value, ZNDStr *err) {
    if (!value || !PyUnicode_Check(value) || PyUnicode_READY(value) < 0) {
        PyErr_Clear();
        ZNDStr_Append(err, "Python object is not a string", -1);
        return ZNID_FAILED;
    }
    id string = KelPyText_NewNSString(value, err);
    return string == ZNID_FAILED ? string : [string autorelease];
}

namespace kelpyconv {
namespace {

void setOut(void *out, PyObject *value) { *static_cast<PyObject **>(out) = value; }

char letterOf(const char *type) { return ZNConvert_Letter(type); }

// The UTF-8 bytes of a str or the bytes of a bytes object, and their
// length.  `keep` receives a new object when the bytes live in one (null
// when they live in `v` itself).  False for other values and for text that
// has no UTF-8 form.
bool bytesOf(PyObject *v, const char **text, Py_ssize_t *length, PyObject **keep) {
    *keep = nullptr;
    if (PyBytes_Check(v)) {
        *text = PyBytes_AS_STRING(v);
        *length = PyBytes_GET_SIZE(v);
        return true;
    }
    if (!PyUnicode_Check(v))
        return false;
    *text = PyUnicode_AsUTF8AndSize(v, length);
    if (*text)
        return true;
    PyErr_Clear();
    // Escaped bytes (from a fetch) go back as the bytes they stand for.
    PyObject *escaped = PyUnicode_AsEncodedString(v, "utf-8", "surrogateescape");
    if (!escaped) {
        PyErr_Clear();
        return false;
    }
    *keep = escaped;
    *text = PyBytes_AS_STRING(escaped);
    *length = PyBytes_GET_SIZE(escaped);
    return true;
}

} // namespace

int fetchCString(ZNDStr *err, void *out, void *address, const char *, unsigned long) {
    const char *s = *static_cast<const char **>(address);
    if (!s) {
        setOut(out, Py_NewRef(Py_None));
        return 0;
    }
    PyObject *value = PyUnicode_DecodeUTF8(s, (Py_ssize_t)strlen(s), "surrogateescape");
    if (!value) {
        PyErr_Clear();
        ZNDStr_Append(err, "cannot get string contents", -1);
        return 1;
    }
    setOut(out, value);
    return 0;
}

int storeCString(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags) {
    PyObject *v = static_cast<PyObject *>(value);
    char **slot = static_cast<char **>(address);
    if (letterOf(type) != '*') {
        ZNAssert(0);
        ZNDStr_Appendf(err, "cannot convert to type \"%.*s\"", typeLength(type), type);
        return 1;
    }
    if (!v || v == Py_None) {
        if (flags & ZNCONV_OWNED)
            free(*slot);
        *slot = nullptr;
        return 0;
    }
    const char *text = nullptr;
    Py_ssize_t length = 0;
    PyObject *keep = nullptr;
    if (!bytesOf(v, &text, &length, &keep)) {
        ZNDStr_Append(err, "Python object is not a string", -1);
        return 1;
    }
    if (flags & ZNCONV_OWNED) {
        char *copy = static_cast<char *>(malloc((size_t)length + 1));
        if (!copy) {
            Py_XDECREF(keep);
            ZNDStr_Appendf(err, "out of memory");
            return 1;
        }
        memcpy(copy, text, (size_t)length);
        copy[length] = '\0';
        free(*slot);
        *slot = copy;
    } else if ((flags & ZNCONV_AUTORELEASE) || keep) {
        char *copy = static_cast<char *>(ZNTemp_Bytes((size_t)length + 1));
        memcpy(copy, text, (size_t)length);
        *slot = copy;
    } else {
        // The value's own characters: valid while the value lives.
        *slot = const_cast<char *>(text);
    }
    Py_XDECREF(keep);
    return 0;
}

int storeAtom(ZNDStr *err, void *value, void *address, const char *, unsigned long) {
    PyObject *v = static_cast<PyObject *>(value);
    const char **slot = static_cast<const char **>(address);
    if (!v || v == Py_None) {
        *slot = nullptr;
        return 0;
    }
    const char *text = nullptr;
    Py_ssize_t length = 0;
    PyObject *keep = nullptr;
    if (!bytesOf(v, &text, &length, &keep)) {
        ZNDStr_Append(err, "Python object is not a string", -1);
        return 1;
    }
    *slot = ZNConvert_Atom(std::string(text, strnlen(text, (size_t)length)).c_str());
    Py_XDECREF(keep);
    return 0;
}

int fetchCharArray(ZNDStr *err, void *out, void *address, const char *type, unsigned long) {
    long count = ZNType_Size(type); // char elements: the declared length
    if (count < 0)
        return 2;
    PyObject *value =
        PyBytes_FromStringAndSize(static_cast<const char *>(address), (Py_ssize_t)count);
    if (!value) {
        PyErr_Clear();
        ZNDStr_Appendf(err, "out of memory");
        return 1;
    }
    setOut(out, value);
    return 0;
}

int storeCharArray(ZNDStr *err, void *value, void *address, const char *type, unsigned long) {
    PyObject *v = static_cast<PyObject *>(value);
    if (!v || v == Py_None)
        return 0; // the array stays as it is
    long count = ZNType_Size(type);
    if (count < 0)
        return 2;
    const char *text = nullptr;
    Py_ssize_t length = 0;
    PyObject *keep = nullptr;
    if (PyByteArray_Check(v)) {
        text = PyByteArray_AS_STRING(v);
        length = PyByteArray_GET_SIZE(v);
    } else if (PyUnicode_Check(v) || PyBytes_Check(v)) {
        if (!bytesOf(v, &text, &length, &keep)) {
            ZNDStr_Append(err, "cannot get string contents", -1);
            return 1;
        }
    } else {
        return 2; // element by element
    }
    size_t copied = (size_t)(length < count ? length : count);
    memcpy(address, text, copied);
    if ((long)copied < count)
        static_cast<char *>(address)[copied] = '\0';
    Py_XDECREF(keep);
    return 0;
}

} // namespace kelpyconv
