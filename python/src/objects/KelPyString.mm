// NSString wrappers as Python sequences of characters: an NSString's
// characters are UTF-16 units, so items and positions are units, while
// the values that go in and come out are whole characters.
#include "objects/KelPyFoundation.h"
#include "objects/KelPyObjects.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace kelpyfoundation;

const char kNotMutable[] = "string is not mutable";

id stringSelf(PyObject *wrapper) { return self(wrapper, ZNNSStringClass); }

bool unitsOf(id string, std::u16string &out) {
    return guard([&] {
        NSUInteger n = [(NSString *)string length];
        out.resize(n);
        if (n)
            [(NSString *)string getCharacters:reinterpret_cast<unichar *>(&out[0])
                                        range:NSMakeRange(0, n)];
    });
}

// The units of a str (lone surrogates kept); false with a Python error.
bool unitsOfStr(PyObject *text, std::u16string &out) {
    PyObject *bytes = PyUnicode_AsEncodedString(text, "utf-16-le", "surrogatepass");
    if (!bytes)
        return false;
    out.assign(reinterpret_cast<const char16_t *>(PyBytes_AS_STRING(bytes)),
               static_cast<size_t>(PyBytes_GET_SIZE(bytes)) / 2);
    Py_DECREF(bytes);
    return true;
}

id stringOfUnits(const std::u16string &units) {
    return [NSString stringWithCharacters:reinterpret_cast<const unichar *>(units.data())
                                   length:units.size()];
}

void appendCodePoint(std::u16string &out, uint32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

// The characters of the units: pairs joined, lone surrogates kept as they are.
std::vector<uint32_t> codePoints(const std::u16string &units) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < units.size(); i++) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        out.push_back(c);
    }
    return out;
}

std::u16string unitsOfCodePoints(const std::vector<uint32_t> &points) {
    std::u16string out;
    for (uint32_t c : points)
        appendCodePoint(out, c);
    return out;
}

// The units of one character: a str's first character or an int's code.
bool characterArg(PyObject *value, std::u16string &out) {
    out.clear();
    if (PyUnicode_Check(value)) {
        if (PyUnicode_GET_LENGTH(value) == 0)
            return false;
        appendCodePoint(out, PyUnicode_READ_CHAR(value, 0));
        return true;
    }
    if (PyLong_Check(value)) {
        int overflow = 0;
        long c = PyLong_AsLongAndOverflow(value, &overflow);
        if (overflow || c < 0 || c > 0x10FFFF) {
            PyErr_Clear();
            return false;
        }
        appendCodePoint(out, static_cast<uint32_t>(c));
        return true;
    }
    return false;
}

// The positions where the needle's units start.
std::vector<size_t> matches(const std::u16string &units, const std::u16string &needle, bool first) {
    std::vector<size_t> found;
    for (size_t at = units.find(needle); at != std::u16string::npos && !needle.empty();
         at = units.find(needle, at + needle.size())) {
        found.push_back(at);
        if (first)
            break;
    }
    return found;
}

Py_ssize_t length(PyObject *wrapper) {
    id string = stringSelf(wrapper);
    Py_ssize_t n = -1;
    if (string == ZNID_FAILED ||
        !guard([&] { n = static_cast<Py_ssize_t>([(NSString *)string length]); }))
        return -1;
    return n;
}

PyObject *itemAt(id string, Py_ssize_t i) {
    Py_ssize_t n = 0;
    unichar c = 0;
    if (!guard([&] { n = static_cast<Py_ssize_t>([(NSString *)string length]); }))
        return nullptr;
    if (i < 0 || i >= n) {
        PyErr_SetString(PyExc_IndexError, "array index out of range");
        return nullptr;
    }
    if (!guard([&] { c = [(NSString *)string characterAtIndex:static_cast<NSUInteger>(i)]; }))
        return nullptr;
    return PyUnicode_FromOrdinal(c);
}

PyObject *item(PyObject *wrapper, Py_ssize_t i) {
    id string = stringSelf(wrapper);
    return string == ZNID_FAILED ? nullptr : itemAt(string, i);
}

PyObject *sliceOf(id string, Py_ssize_t lo, Py_ssize_t hi, Py_ssize_t n) {
    if (lo == 0 && hi == n)
        return toPython(string);
    KelPyLocalPool pool;
    id part = nil;
    if (!guard([&] {
            part = [(NSString *)string
                substringWithRange:NSMakeRange(static_cast<NSUInteger>(lo),
                                               static_cast<NSUInteger>(hi - lo))];
        }))
        return nullptr;
    return toPython(part);
}

// A native str of the value (new reference), or null with `message` as TypeError.
PyObject *nativeStr(PyObject *value, const char *message) {
    PyObject *text = native(value);
    if (text && !PyUnicode_Check(text)) {
        Py_DECREF(text);
        PyErr_SetString(PyExc_TypeError, message);
        return nullptr;
    }
    return text;
}

// The NSString of a str argument made native; ZNID_FAILED with a TypeError.
id stringArg(PyObject *value, const char *message) {
    PyObject *text = nativeStr(value, message);
    if (!text)
        return ZNID_FAILED;
    std::u16string units;
    bool ok = unitsOfStr(text, units);
    Py_DECREF(text);
    if (!ok)
        return ZNID_FAILED;
    id string = ZNID_FAILED;
    return guard([&] { string = stringOfUnits(units); }) ? string : ZNID_FAILED;
}

PyObject *concat(PyObject *wrapper, PyObject *value) {
    id string = stringSelf(wrapper);
    if (string == ZNID_FAILED)
        return nullptr;
    KelPyLocalPool pool;
    id other = stringArg(value, "cannot concat non-string");
    id result = nil;
    if (other == ZNID_FAILED ||
        !guard([&] { result = [(NSString *)string stringByAppendingString:other]; }))
        return nullptr;
    return toPython(result);
}

PyObject *repeat(PyObject *wrapper, Py_ssize_t times) {
    id string = stringSelf(wrapper);
    Py_ssize_t n = 0;
    if (string == ZNID_FAILED ||
        !guard([&] { n = static_cast<Py_ssize_t>([(NSString *)string length]); }) ||
        !repeatFits(n, times))
        return nullptr;
    KelPyLocalPool pool;
    id result = nil;
    if (!guard([&] {
            NSMutableString *repeated = [NSMutableString
                stringWithCapacity:static_cast<NSUInteger>(times > 0 ? n * times : 0)];
            for (Py_ssize_t i = 0; i < times; i++)
                [repeated appendString:string];
            result = [[repeated copy] autorelease];
        }))
        return nullptr;
    return toPython(result);
}

int setItemAt(id string, Py_ssize_t i, PyObject *value) {
    if (!isMutable(string, ZNNSMutableStringClass, kNotMutable))
        return -1;
    Py_ssize_t n = 0;
    if (!guard([&] { n = static_cast<Py_ssize_t>([(NSString *)string length]); }))
        return -1;
    if (i < 0 || i >= n) {
        PyErr_SetString(PyExc_IndexError, "array index out of range");
        return -1;
    }
    NSRange range = NSMakeRange(static_cast<NSUInteger>(i), 1);
    if (!value)
        return guard([&] { [(NSMutableString *)string deleteCharactersInRange:range]; }) ? 0 : -1;
    PyObject *character = native(value);
    if (!character)
        return -1;
    std::u16string units;
    bool ok = characterArg(character, units);
    Py_DECREF(character);
    if (!ok) {
        PyErr_SetString(PyExc_TypeError, "cannot assign non-character");
        return -1;
    }
    KelPyLocalPool pool;
    return guard([&] {
        [(NSMutableString *)string replaceCharactersInRange:range withString:stringOfUnits(units)];
    })
               ? 0
               : -1;
}

int setItem(PyObject *wrapper, Py_ssize_t i, PyObject *value) {
    id string = stringSelf(wrapper);
    return string == ZNID_FAILED ? -1 : setItemAt(string, i, value);
}

int setSlice(id string, Py_ssize_t lo, Py_ssize_t hi, PyObject *value) {
    if (!isMutable(string, ZNNSMutableStringClass, kNotMutable))
        return -1;
    NSRange range = NSMakeRange(static_cast<NSUInteger>(lo), static_cast<NSUInteger>(hi - lo));
    if (!value)
        return guard([&] { [(NSMutableString *)string deleteCharactersInRange:range]; }) ? 0 : -1;
    if (!PySequence_Check(value) && !KelPyObject_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "cannot assign non-sequence to a string slice");
        return -1;
    }
    KelPyLocalPool pool;
    id replacement = stringArg(value, "cannot assing non-string to a string slice");
    if (replacement == ZNID_FAILED)
        return -1;
    return guard([&] {
        [(NSMutableString *)string replaceCharactersInRange:range withString:replacement];
    })
               ? 0
               : -1;
}

PyObject *subscript(PyObject *wrapper, PyObject *key) {
    id string = stringSelf(wrapper);
    Py_ssize_t n = 0, index, lo, hi;
    if (string == ZNID_FAILED ||
        !guard([&] { n = static_cast<Py_ssize_t>([(NSString *)string length]); }))
        return nullptr;
    switch (parseKey(key, n, &index, &lo, &hi)) {
    case kIndex: return itemAt(string, index);
    case kSlice: return sliceOf(string, lo, hi, n);
    default: return nullptr;
    }
}

int assignSubscript(PyObject *wrapper, PyObject *key, PyObject *value) {
    id string = stringSelf(wrapper);
    Py_ssize_t n = 0, index, lo, hi;
    if (string == ZNID_FAILED || !isMutable(string, ZNNSMutableStringClass, kNotMutable) ||
        !guard([&] { n = static_cast<Py_ssize_t>([(NSString *)string length]); }))
        return -1;
    switch (parseKey(key, n, &index, &lo, &hi)) {
    case kIndex: return setItemAt(string, index, value);
    case kSlice: return setSlice(string, lo, hi, value);
    default: return -1;
    }
}

int contains(PyObject *wrapper, PyObject *value) {
    id string = stringSelf(wrapper);
    if (string == ZNID_FAILED)
        return -1;
    PyObject *text = nativeStr(value, "'in <string>' requires a string as left operand");
    if (!text)
        return -1;
    std::u16string units, needle;
    bool ok = unitsOf(string, units) && unitsOfStr(text, needle);
    Py_DECREF(text);
    if (!ok)
        return -1;
    return units.find(needle) != std::u16string::npos;
}

// Sets the string's characters from units.
bool setUnits(id string, const std::u16string &units) {
    KelPyLocalPool pool;
    return guard([&] { [(NSMutableString *)string setString:stringOfUnits(units)]; });
}

PyObject *append(PyObject *wrapper, PyObject *args) {
    PyObject *value;
    if (!PyArg_ParseTuple(args, "O:append", &value))
        return nullptr;
    id string = stringSelf(wrapper);
    if (string == ZNID_FAILED || !isMutable(string, ZNNSMutableStringClass, kNotMutable))
        return nullptr;
    KelPyLocalPool pool;
    id other = stringArg(value, "cannot append non-string");
    if (other == ZNID_FAILED || !guard([&] { [(NSMutableString *)string appendString:other]; }))
        return nullptr;
    Py_RETURN_NONE;
}

// The positions of a character argument made native (pycount and index).
bool findNative(PyObject *wrapper, PyObject *args, const char *format, bool first,
                std::vector<size_t> &found) {
    PyObject *value;
    if (!PyArg_ParseTuple(args, format, &value))
        return false;
    id string = stringSelf(wrapper);
    if (string == ZNID_FAILED)
        return false;
    PyObject *character = native(value);
    if (!character)
        return false;
    std::u16string needle, units;
    bool ok = characterArg(character, needle);
    Py_DECREF(character);
    if (!ok) {
        PyErr_SetString(PyExc_TypeError, "cannot count non-chars in string");
        return false;
    }
    if (!unitsOf(string, units))
        return false;
    found = matches(units, needle, first);
    return true;
}

PyObject *pycount(PyObject *wrapper, PyObject *args) {
    std::vector<size_t> found;
    if (!findNative(wrapper, args, "O:pycount", false, found))
        return nullptr;
    return PyLong_FromSize_t(found.size());
}

PyObject *index(PyObject *wrapper, PyObject *args) {
    std::vector<size_t> found;
    if (!findNative(wrapper, args, "O:index", true, found))
        return nullptr;
    if (found.empty()) {
        PyErr_SetString(PyExc_ValueError, "not in string");
        return nullptr;
    }
    return PyLong_FromSize_t(found[0]);
}

PyObject *insert(PyObject *wrapper, PyObject *args) {
    Py_ssize_t i;
    PyObject *value;
    if (!PyArg_ParseTuple(args, "nO:insert", &i, &value))
        return nullptr;
    id string = stringSelf(wrapper);
    if (string == ZNID_FAILED || !isMutable(string, ZNNSMutableStringClass, kNotMutable))
        return nullptr;
    std::u16string units;
    if (!characterArg(value, units)) {
        PyErr_SetString(PyExc_TypeError, "cannot insert non-chars into string");
        return nullptr;
    }
    KelPyLocalPool pool;
    if (!guard([&] {
            NSMutableString *s = (NSMutableString *)string;
            Py_ssize_t n = static_cast<Py_ssize_t>([s length]);
            NSUInteger at = static_cast<NSUInteger>(i < 0 ? 0 : i > n ? n : i);
            [s insertString:stringOfUnits(units) atIndex:at];
        }))
        return nullptr;
    Py_RETURN_NONE;
}

PyObject *remove(PyObject *wrapper, PyObject *args) {
    PyObject *value;
    if (!PyArg_ParseTuple(args, "O:remove", &value))
        return nullptr;
    id string = stringSelf(wrapper);
    if (string == ZNID_FAILED || !isMutable(string, ZNNSMutableStringClass, kNotMutable))
        return nullptr;
    std::u16string needle, units;
    if (!characterArg(value, needle)) {
        PyErr_SetString(PyExc_TypeError, "cannot remove non-chars from string");
        return nullptr;
    }
    if (!unitsOf(string, units))
        return nullptr;
    std::vector<size_t> found = matches(units, needle, true);
    if (found.empty()) {
        PyErr_SetString(PyExc_ValueError, "not in string");
        return nullptr;
    }
    NSRange range = NSMakeRange(found[0], needle.size());
    if (!guard([&] { [(NSMutableString *)string deleteCharactersInRange:range]; }))
        return nullptr;
    Py_RETURN_NONE;
}

// sort() and reverse(): the characters rearranged, pairs kept whole.
template <class F> PyObject *rearrange(PyObject *wrapper, F &&how) {
    id string = stringSelf(wrapper);
    if (string == ZNID_FAILED || !isMutable(string, ZNNSMutableStringClass, kNotMutable))
        return nullptr;
    std::u16string units;
    if (!unitsOf(string, units))
        return nullptr;
    std::vector<uint32_t> points = codePoints(units);
    how(points);
    if (!setUnits(string, unitsOfCodePoints(points)))
        return nullptr;
    Py_RETURN_NONE;
}

PyObject *sort(PyObject *wrapper, PyObject *) {
    return rearrange(wrapper, [](std::vector<uint32_t> &p) { std::sort(p.begin(), p.end()); });
}

PyObject *reverse(PyObject *wrapper, PyObject *) {
    return rearrange(wrapper, [](std::vector<uint32_t> &p) { std::reverse(p.begin(), p.end()); });
}

PyObject *richCompare(PyObject *a, PyObject *b, int op) {
    KelPy_EnterThread();
    if (Py_TYPE(a) != &KelPyStrObject_Type)
        std::swap(a, b), op = _Py_SwappedOp[op];
    if (Py_TYPE(b) != &KelPyStrObject_Type && !PyUnicode_Check(b))
        Py_RETURN_NOTIMPLEMENTED;
    KelPyLocalPool pool;
    int c = -1;
    id x = KelPy_IdForObject(a, nullptr);
    id y = ZNID_FAILED;
    if (PyUnicode_Check(b)) {
        std::u16string units;
        if (unitsOfStr(b, units))
            guard([&] { y = stringOfUnits(units); });
    } else {
        y = KelPy_IdForObject(b, nullptr);
    }
    if (x != ZNID_FAILED && y != ZNID_FAILED && x && y) {
        NSComparisonResult order = NSOrderedSame;
        // Literal: equal strings are equal units, as their hashes are.
        if (guard([&] { order = [(NSString *)x compare:y options:NSLiteralSearch]; }))
            c = order == NSOrderedSame ? 0 : order == NSOrderedAscending ? -1 : 1;
    }
    if (PyErr_Occurred())
        PyErr_Clear();
    Py_RETURN_RICHCOMPARE(c, 0, op);
}

PyDoc_STRVAR(kAppendDoc, "append($self, s, /)\n--\n\n"
                         "Appends the string s (appendString:); the string must be mutable.");
PyDoc_STRVAR(kPycountDoc, "pycount($self, c, /)\n--\n\n"
                          "How often the character c (a one-character string or a code)\n"
                          "occurs.  Positions and lengths count UTF-16 units.");
PyDoc_STRVAR(kIndexDoc,
             "index($self, c, /)\n--\n\n"
             "The position of the first character c; ValueError when it does not occur.");
PyDoc_STRVAR(kInsertDoc, "insert($self, i, c, /)\n--\n\n"
                         "Inserts the character c (a string or a code) before position i.");
PyDoc_STRVAR(kSortDoc, "sort($self, /)\n--\n\n"
                       "Sorts a mutable string's characters in place.");
PyDoc_STRVAR(kRemoveDoc, "remove($self, c, /)\n--\n\n"
                         "Deletes the first character c; ValueError when it does not occur.");
PyDoc_STRVAR(kReverseDoc, "reverse($self, /)\n--\n\n"
                          "Reverses a mutable string's characters in place.");

PyMethodDef kMethods[] = {
    {"append", append, METH_VARARGS, kAppendDoc},   {"pycount", pycount, METH_VARARGS, kPycountDoc},
    {"index", index, METH_VARARGS, kIndexDoc},      {"insert", insert, METH_VARARGS, kInsertDoc},
    {"sort", sort, METH_NOARGS, kSortDoc},          {"remove", remove, METH_VARARGS, kRemoveDoc},
    {"reverse", reverse, METH_NOARGS, kReverseDoc}, {nullptr, nullptr, 0, nullptr},
};

PySequenceMethods kSequence = {length,  concat,  repeat,   item,    nullptr,
                               setItem, nullptr, contains, nullptr, nullptr};
PyMappingMethods kMapping = {length, subscript, assignSubscript};

} // namespace

extern "C" void KelPyString_FillSlots(PyTypeObject *type) {
    type->tp_as_sequence = &kSequence;
    type->tp_as_mapping = &kMapping;
    type->tp_methods = kelpyfoundation::methodTable(kMethods);
    type->tp_richcompare = richCompare;
}
