// Reading and writing through C datums: fetch and store with keys and
// member paths, indexing, slices and slice assignment.
#include "cdata/KelPyCDatumPrivate.h"
#include "cdata/KelPyCTypes.h"

#include <KelCore/Bridge/ZNCDataBlocks.h>
#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNType.h>

#include <cstring>

namespace {

constexpr unsigned long kFetchFlags = ZNCONV_CHECK;
constexpr unsigned long kStoreFlags = ZNCONV_CHECK | ZNCONV_OWNED | ZNCONV_CYCLIC_POOL;

KelPyCDatumRecord *record(PyObject *self) { return reinterpret_cast<KelPyCDatumRecord *>(self); }

bool isData(PyObject *self) {
    ZNCFunEntry *entry = KelPyCDatum_Entry(self);
    return entry && entry->kind != ZNCFUN_FUNCTION;
}

// Whether the bytes of a value of `type` at `address` can be read: an
// unmapped address is an error and not a signal.  (Mapped memory that is
// not writable behaves as it does in C.)
bool mapped(const char *type, const void *address, const char *verb) {
    long size = ZNType_Size(type);
    if (const char *problem = ZNAddr_CheckReadable(address, size > 0 ? (size_t)size : 1)) {
        PyErr_Format(PyExc_ValueError, "cannot %s: %s (%p)", verb, problem, address);
        return false;
    }
    return true;
}

PyObject *fetchOne(const char *type, char *address, unsigned long flags,
                   const char *const *path = nullptr) {
    if (!mapped(type, address, "fetch"))
        return nullptr;
    PyObject *value = nullptr;
    ZNDStrHolder err;
    int failed = path
                     ? ZNCValue_FetchPath(err.get(), KelPy_Lang, &value, address, type, flags, path)
                     : ZNCValue_Fetch(err.get(), KelPy_Lang, &value, address, type, flags);
    if (failed) {
        Py_XDECREF(value);
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_ValueError, err.c_str());
        return nullptr;
    }
    return value ? value : Py_NewRef(Py_None);
}

int storeOne(PyObject *value, const char *type, char *address, const char *const *path = nullptr) {
    if (!mapped(type, address, "store"))
        return -1;
    ZNDStrHolder err;
    int failed =
        path ? ZNCValue_StorePath(err.get(), KelPy_Lang, value, address, type, kStoreFlags, path)
             : ZNCValue_Store(err.get(), KelPy_Lang, value, address, type, kStoreFlags);
    if (failed) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_ValueError, err.c_str());
        return -1;
    }
    return 0;
}

// An int key of an array datum: the index, -1 for none; false with the error.
bool arrayIndex(PyObject *key, int count, long long *index) {
    if (!key) {
        *index = -1;
        return true;
    }
    if (!PyLong_Check(key)) {
        PyErr_SetString(PyExc_TypeError, "illegal index type for array datum");
        return false;
    }
    *index = PyLong_AsLongLong(key);
    if (*index == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        *index = (long long)count; // out of range either way
    }
    if (*index >= count || *index < -1) {
        PyErr_SetString(PyExc_IndexError, "index out of range");
        return false;
    }
    return true;
}

// address + n x size, or false with OverflowError for an index no address holds.
// `address` moved by `offset` bytes, wrapping as the machine does: a wild
// address is refused later by the address check, not undefined here.
char *moved(char *address, long long offset) {
    return reinterpret_cast<char *>(reinterpret_cast<uintptr_t>(address) +
                                    static_cast<uintptr_t>(offset));
}

bool elementAt(char *address, PyObject *key, long size, char **out) {
    long long n = PyLong_AsLongLong(key);
    if (n == -1 && PyErr_Occurred())
        return false;
    long long offset;
    if (__builtin_mul_overflow(n, (long long)size, &offset)) {
        PyErr_SetString(PyExc_OverflowError, "index out of range");
        return false;
    }
    *out = moved(address, offset);
    // Any index is taken, but a block of ours is known to the byte: past
    // its end lies the heap's bookkeeping.
    if (!ZNCData_WithinBlock(address, *out, size > 0 ? (size_t)size : 1)) {
        PyErr_SetString(PyExc_IndexError, "index past the end of its block");
        return false;
    }
    return true;
}

struct Path {
    std::vector<std::string> steps;
    std::vector<const char *> words;
    bool read(PyObject *key) {
        if (!KelPy_PathFromKey(key, &steps))
            return false;
        for (const std::string &step : steps)
            words.push_back(step.c_str());
        words.push_back(nullptr);
        return true;
    }
};

// Allocates the block of an auto datum at a null address; false with the error.
bool allocateFirst(PyObject *self, char **address, long size) {
    KelPyCDatumRecord *datum = record(self);
    if (!(datum->flags & KELPY_CDATUM_AUTO) || datum->name) {
        PyErr_SetString(PyExc_ValueError, "cannot store value at NULL pointer");
        return false;
    }
    ZNDStrHolder err;
    void *block =
        ZNCData_Allocate((size_t)size, datum->count ? (size_t)datum->count : 1, err.get());
    if (!block) {
        PyErr_SetString(PyExc_MemoryError, err.c_str());
        return false;
    }
    datum->entry->address = block;
    *address = static_cast<char *>(block);
    return true;
}

// The bounds of a slice over a datum of `count` elements; false with the error.
bool sliceBounds(PyObject *slice, int count, Py_ssize_t *a, Py_ssize_t *b) {
    Py_ssize_t step = 1;
    if (PySlice_Unpack(slice, a, b, &step) < 0)
        return false;
    if (step != 1) {
        PyErr_SetString(PyExc_TypeError, "slice step must be 1");
        return false;
    }
    if (count > 0) {
        PySlice_AdjustIndices(count, a, b, step);
    } else {
        if (*a < 0 || *b == PY_SSIZE_T_MAX || *b < 0) {
            PyErr_SetString(PyExc_IndexError, "slice of an unsized datum needs its bounds");
            return false;
        }
    }
    if (*b < *a)
        *b = *a;
    if (*b - *a > INT_MAX) {
        PyErr_SetString(PyExc_OverflowError, "slice too large");
        return false;
    }
    return true;
}

PyObject *slice(PyObject *self, PyObject *key) {
    if (!isData(self)) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "cannot slice non-pointer datum");
        return nullptr;
    }
    const char *type;
    char *address;
    long size;
    if (KelPyCDatum_Pointee(self, &type, &address, &size) < 0)
        return nullptr;
    Py_ssize_t a, b;
    if (!sliceBounds(key, record(self)->count, &a, &b))
        return nullptr;
    if (a == 0 && b == record(self)->count)
        return KelPyCDatum_NewPointee(type, address, (int)b);
    if (!address) {
        PyErr_SetString(PyExc_ValueError, "cannot slice NULL pointer");
        return nullptr;
    }
    return KelPyCDatum_NewPointee(type, moved(address, (long long)a * size), (int)(b - a));
}

int assignSlice(PyObject *self, PyObject *key, PyObject *value) {
    if (!isData(self)) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "cannot slice non-pointer datum");
        return -1;
    }
    const char *type;
    char *address;
    long size;
    if (KelPyCDatum_Pointee(self, &type, &address, &size) < 0)
        return -1;
    Py_ssize_t a, b;
    if (!sliceBounds(key, record(self)->count, &a, &b))
        return -1;
    if (!address) {
        PyErr_SetString(PyExc_ValueError, "cannot store values at NULL pointer");
        return -1;
    }
    char *start = moved(address, (long long)a * size);
    size_t bytes = (size_t)(b - a) * (size_t)size;
    std::string range = "[" + std::to_string(bytes) + "c]";
    if (bytes && !ZNCData_WithinBlock(address, start, bytes)) {
        PyErr_SetString(PyExc_IndexError, "slice past the end of its block");
        return -1;
    }
    if (bytes && !mapped(range.c_str(), start, "store"))
        return -1;
    if (!value) {
        memset(start, 0, bytes);
        return 0;
    }
    if (KelPyCDatum_Check(value)) {
        ZNCFunEntry *from = KelPyCDatum_Entry(value);
        if (!from)
            return -1;
        if (from->kind == ZNCFUN_FUNCTION) {
            PyErr_SetString(PyExc_TypeError, "cannot assign non-pointer datum to ptr slice");
            return -1;
        }
        if (!from->address) {
            PyErr_SetString(PyExc_ValueError, "cannot bcopy from NULL");
            return -1;
        }
        if (const char *problem = ZNAddr_Check(type, from->address)) {
            PyErr_Format(PyExc_ValueError, "cannot bcopy: %s", problem);
            return -1;
        }
        if (bytes && !mapped(range.c_str(), from->address, "bcopy"))
            return -1;
        memmove(start, from->address, bytes);
        return 0;
    }
    return KelPyCData_StoreSequence(value, start, type, size, b - a, false);
}

Py_ssize_t length(PyObject *self) {
    if (!isData(self)) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "len() of unsized object");
        return -1;
    }
    return record(self)->count;
}

// A negative index of an array counts from its end, as Python's sequences do.
PyObject *adjustedKey(PyObject *self, PyObject *key) {
    int count = record(self)->count;
    if (count > 0 && PyLong_Check(key)) {
        long long i = PyLong_AsLongLong(key);
        if (i == -1 && PyErr_Occurred())
            return nullptr;
        if (i < 0)
            return PyLong_FromLongLong(i + count < 0 ? (long long)count : i + count);
    }
    return Py_NewRef(key);
}

PyObject *subscript(PyObject *self, PyObject *key) {
    if (PySlice_Check(key))
        return slice(self, key);
    if (!isData(self)) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "cannot fetch non-pointer datum");
        return nullptr;
    }
    if (!PyLong_Check(key)) {
        PyErr_SetString(PyExc_TypeError, "illegal index type");
        return nullptr;
    }
    PyObject *index = adjustedKey(self, key);
    if (!index)
        return nullptr;
    PyObject *value = KelPyCDatum_Fetch(self, index, 0);
    Py_DECREF(index);
    return value;
}

int assignSubscript(PyObject *self, PyObject *key, PyObject *value) {
    if (PySlice_Check(key))
        return assignSlice(self, key, value);
    if (!isData(self)) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "cannot fetch non-pointer datum");
        return -1;
    }
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "cannot delete a datum element");
        return -1;
    }
    if (!PyLong_Check(key)) {
        PyErr_SetString(PyExc_TypeError, "illegal index type");
        return -1;
    }
    PyObject *index = adjustedKey(self, key);
    if (!index)
        return -1;
    int rc = KelPyCDatum_Store(self, value, index);
    Py_DECREF(index);
    return rc;
}

// The sequence protocol (iteration, `in`, PySequence_GetItem) walks the
// datum's elements: an index past its count ends it, so a datum that is no
// array (count 0) has none to walk.  Indexing itself goes through the
// mapping slots, which read any element.
PyObject *item(PyObject *self, Py_ssize_t index) {
    if (!isData(self)) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "cannot fetch non-pointer datum");
        return nullptr;
    }
    if (index < 0 || index >= record(self)->count) {
        PyErr_SetString(PyExc_IndexError, "index out of range");
        return nullptr;
    }
    PyObject *key = PyLong_FromSsize_t(index);
    PyObject *value = key ? KelPyCDatum_Fetch(self, key, 0) : nullptr;
    Py_XDECREF(key);
    return value;
}

int assignItem(PyObject *self, Py_ssize_t index, PyObject *value) {
    PyObject *key = PyLong_FromSsize_t(index);
    int rc = key ? assignSubscript(self, key, value) : -1;
    Py_XDECREF(key);
    return rc;
}

PyObject *repeat(PyObject *, Py_ssize_t) {
    PyErr_SetString(PyExc_TypeError, "repeat operation is not defined for CDatums");
    return nullptr;
}

} // namespace

bool KelPy_PathFromKey(PyObject *key, std::vector<std::string> *path) {
    if (!key)
        return true;
    if (PyUnicode_Check(key)) {
        const char *text = PyUnicode_AsUTF8(key);
        if (!text)
            return false;
        std::string word(text);
        size_t start = 0;
        for (;;) {
            size_t dot = word.find('.', start);
            path->push_back(word.substr(start, dot == std::string::npos ? dot : dot - start));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        return true;
    }
    if (PyTuple_Check(key) || PyList_Check(key)) {
        Py_ssize_t n = PySequence_Fast_GET_SIZE(key);
        for (Py_ssize_t k = 0; k < n; k++) {
            PyObject *item = PySequence_Fast_GET_ITEM(key, k);
            const char *text = PyUnicode_Check(item) ? PyUnicode_AsUTF8(item) : nullptr;
            if (!text) {
                PyErr_Clear();
                PyErr_SetString(PyExc_TypeError, "illegal index type");
                return false;
            }
            path->push_back(text);
        }
        return true;
    }
    PyErr_SetString(PyExc_TypeError, "illegal key type");
    return false;
}

extern "C" PyObject *KelPyCDatum_Fetch(PyObject *self, PyObject *key, int raw) {
    const char *type;
    char *address;
    long size;
    if (KelPyCDatum_Pointee(self, &type, &address, &size) < 0)
        return nullptr;
    if (!address) {
        PyErr_SetString(PyExc_ValueError, "cannot dereference NULL pointer");
        return nullptr;
    }
    if (*type == 'v') {
        PyErr_SetString(PyExc_ValueError, "cannot dereference void pointer");
        return nullptr;
    }
    unsigned long flags = kFetchFlags | (raw ? ZNCONV_FETCH_OBJECT_WRAPPED : 0);
    int count = record(self)->count;
    if (count) {
        long long index;
        if (!arrayIndex(key, count, &index))
            return nullptr;
        if (index >= 0)
            return fetchOne(type, moved(address, index * size), flags);
        PyObject *tuple = PyTuple_New(count);
        for (int k = 0; tuple && k < count; k++) {
            PyObject *item = fetchOne(type, moved(address, (long long)k * size), flags);
            if (!item)
                Py_CLEAR(tuple);
            else
                PyTuple_SET_ITEM(tuple, k, item);
        }
        return tuple;
    }
    if (key && PyLong_Check(key)) {
        char *element;
        if (!elementAt(address, key, size, &element))
            return nullptr;
        return fetchOne(type, element, flags);
    }
    Path path;
    if (!path.read(key))
        return nullptr;
    return fetchOne(type, address, flags, path.words.data());
}

extern "C" int KelPyCDatum_Store(PyObject *self, PyObject *value, PyObject *key) {
    const char *type;
    char *address;
    long size;
    if (KelPyCDatum_Pointee(self, &type, &address, &size) < 0)
        return -1;
    if (*type == 'v') {
        PyErr_SetString(PyExc_ValueError, "cannot store value at void pointer");
        return -1;
    }
    int count = record(self)->count;
    long long index = -1;
    if (count && !arrayIndex(key, count, &index))
        return -1;
    std::vector<std::string> checked;
    if (!count && key && !PyLong_Check(key) && !KelPy_PathFromKey(key, &checked))
        return -1;
    if (!address && !allocateFirst(self, &address, size))
        return -1;
    if (count) {
        if (index >= 0)
            return storeOne(value, type, moved(address, index * size));
        PyObject *all = PySlice_New(nullptr, nullptr, nullptr);
        if (!all)
            return -1;
        int rc = assignSlice(self, all, value);
        Py_DECREF(all);
        return rc;
    }
    if (key && PyLong_Check(key)) {
        char *element;
        if (!elementAt(address, key, size, &element))
            return -1;
        return storeOne(value, type, element);
    }
    Path path;
    if (!path.read(key))
        return -1;
    return storeOne(value, type, address, path.words.data());
}

void KelPyCDatum_FillAccessSlots(PySequenceMethods *sequence, PyMappingMethods *mapping) {
    sequence->sq_length = length;
    sequence->sq_item = item;
    sequence->sq_ass_item = assignItem;
    sequence->sq_repeat = repeat;
    mapping->mp_length = length;
    mapping->mp_subscript = subscript;
    mapping->mp_ass_subscript = assignSubscript;
}
