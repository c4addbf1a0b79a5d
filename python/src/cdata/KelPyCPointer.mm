// C pointers: a typed address with an element count and an ownership flag;
// indexed, sliced and moved by pointer arithmetic, its elements converted
// through the KelPy language table.
#include "cdata/KelPyCDatumPrivate.h"
#include "cdata/KelPyCTypes.h"
#include "interp/KelPyGuard.h"

#include <KelCore/KelCore.h>
#include <KelCore/Bridge/ZNCDataBlocks.h>
#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNType.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

constexpr int kAuto = 0x2;
// Elements are read with the core's address and object checks.
constexpr unsigned long kFetchFlags = ZNCONV_CHECK;

struct CPointer {
    PyObject_HEAD char *type; // owned: one pointer or function encoding
    char *address;
    int count;
    int flags;
    void *own; // the block this pointer allocated, the only one it frees by itself
};

// The pointer that owns each block (under the GIL), so that a block freed
// or moved through another pointer is never released again by its owner.
std::unordered_map<void *, CPointer *> &owners() {
    static auto *table = new std::unordered_map<void *, CPointer *>;
    return *table;
}

void setOwn(CPointer *p, void *block) {
    if (p->own) {
        auto found = owners().find(p->own);
        if (found != owners().end() && found->second == p)
            owners().erase(found);
    }
    p->own = block;
    if (block)
        owners()[block] = p;
}

// The block is released or moved: its owner no longer has it.
void forgetBlock(void *block) {
    auto found = owners().find(block);
    if (found == owners().end())
        return;
    found->second->own = nullptr;
    owners().erase(found);
}

CPointer *asPointer(PyObject *self) { return reinterpret_cast<CPointer *>(self); }

const char *elementOf(const CPointer *p) { return p->type + 1; }

bool unknownElement(const char *element) { return *element == '?' || !ZNType_IsValid(element); }

// The size of one element, or -1 with TypeError.
long elementSize(const CPointer *p) {
    const char *element = elementOf(p);
    if (*element == 'v' && p->count > 0 && p->address)
        return 1;
    if (*element == 'v' || unknownElement(element)) {
        PyErr_Format(PyExc_TypeError, "unknown type size for '%s'", element);
        return -1;
    }
    long size = ZNType_Size(element);
    if (size <= 0) {
        PyErr_Format(PyExc_TypeError, "unknown size for type '%s'", element);
        return -1;
    }
    return size;
}

// The step of pointer arithmetic: 1 for untyped memory, or -1 with TypeError.
long stepOf(const CPointer *p) {
    const char *element = elementOf(p);
    if (*element == 'v' || *element == '?')
        return 1;
    long size = unknownElement(element) ? -1 : ZNType_Size(element);
    if (size < 0) {
        PyErr_SetString(PyExc_TypeError, "unknown pointer size");
        return -1;
    }
    return size;
}

// The first complete type of a pointer encoding, as an owned copy; null
// with ValueError using the two texts of the caller.
char *pointerType(const char *text, const char *notPointer, const char *notValid) {
    if (text[0] != '^' && text[0] != '<') {
        PyErr_Format(PyExc_ValueError, notPointer, text);
        return nullptr;
    }
    if (!ZNType_IsValid(text)) {
        PyErr_Format(PyExc_ValueError, notValid, text);
        return nullptr;
    }
    size_t length = (size_t)(ZNType_Skip(text) - text);
    char *copy = static_cast<char *>(malloc(length + 1));
    if (!copy) {
        PyErr_NoMemory();
        return nullptr;
    }
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

// The address an int gives, or false with a Python error.
bool addressOf(PyObject *value, char **out) {
    if (!PyLong_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "pointer addr is not an int value");
        return false;
    }
    unsigned long long word = PyLong_AsUnsignedLongLong(value);
    if (word == (unsigned long long)-1 && PyErr_Occurred())
        return false;
    *out = reinterpret_cast<char *>((uintptr_t)word);
    return true;
}

// Releases the block the pointer allocated, wherever its address points now.
void releaseOwn(CPointer *p) {
    void *block = p->own;
    if (!block)
        return;
    forgetBlock(block);
    if (ZNCData_IsBlockStart(block))
        ZNCData_Release(block, nullptr);
}

// malloc and realloc; n -1 is the current count.  0, or -1 with a Python error.
int allocate(CPointer *p, long n, bool again) {
    if (n < 0)
        n = p->count;
    const char *element = elementOf(p);
    if ((*element == 'v' && n < 1) || unknownElement(element)) {
        PyErr_Format(PyExc_TypeError, "cannot malloc pointer: unknown type size '%s'", element);
        return -1;
    }
    long size = *element == 'v' ? 1 : ZNType_Size(element);
    if (size <= 0) {
        PyErr_SetString(PyExc_TypeError, "cannot malloc pointer of unknown size");
        return -1;
    }
    size_t elements = n > 1 ? (size_t)n : 1;
    ZNDStrHolder err;
    void *block = nullptr;
    if (again && p->address) {
        // Only blocks of the bridge's own allocator can grow.
        if (!ZNCData_IsBlockStart(p->address)) {
            PyErr_SetString(PyExc_ValueError, "cannot realloc: not an allocated block");
            return -1;
        }
        block = ZNCData_Reallocate(p->address, (size_t)size, elements, err.get());
        if (!block) {
            PyErr_Format(PyExc_MemoryError, "cannot realloc: %s", err.c_str());
            return -1;
        }
        forgetBlock(p->address);
        setOwn(p, block);
    } else {
        block = ZNCData_Allocate((size_t)size, elements, err.get());
        if (!block) {
            PyErr_Format(PyExc_MemoryError, "cannot malloc pointer: %s", err.c_str());
            return -1;
        }
        if (p->flags & kAuto)
            releaseOwn(p);
        setOwn(p, block);
    }
    p->address = static_cast<char *>(block);
    p->count = (int)n;
    return 0;
}

// The element's address after the index check, or null with a Python error.
char *elementAt(CPointer *p, Py_ssize_t index, const char *outOfRange, long *sizeOut) {
    if (index < 0 || (p->count > 0 && index >= p->count)) {
        PyErr_SetString(PyExc_IndexError, outOfRange);
        return nullptr;
    }
    long size = elementSize(p);
    if (size < 0)
        return nullptr;
    uintptr_t offset = 0;
    uintptr_t at = 0;
    if (__builtin_mul_overflow((uintptr_t)index, (uintptr_t)size, &offset) ||
        __builtin_add_overflow((uintptr_t)p->address, offset, &at)) {
        PyErr_SetString(PyExc_IndexError, outOfRange);
        return nullptr;
    }
    // Any index of a count-0 pointer is taken, but a block of ours is known
    // to the byte: past its end lies the heap's bookkeeping.
    if (!ZNCData_WithinBlock(p->address, reinterpret_cast<void *>(at),
                             size > 0 ? (size_t)size : 1)) {
        PyErr_SetString(PyExc_IndexError, "index past the end of its block");
        return nullptr;
    }
    *sizeOut = size;
    return reinterpret_cast<char *>(at);
}

PyObject *fetchAt(CPointer *p, Py_ssize_t index, bool raw) {
    if (!p->address)
        Py_RETURN_NONE;
    long size = 0;
    char *at = elementAt(p, index, "fetch index out of range", &size);
    if (!at)
        return nullptr;
    const char *element = elementOf(p);
    if (!KelPyCData_CheckPlace("fetch error", element, at, (size_t)size))
        return nullptr;
    ZNDStrHolder err;
    PyObject *value = nullptr;
    int rc = 1;
    KelPyGuard guarded;
    id raised = guarded.run([&] {
        rc = ZNCValue_Fetch(err.get(), KelPy_Lang, &value, at, element,
                            kFetchFlags | (raw ? ZNCONV_FETCH_OBJECT_WRAPPED : 0));
    });
    if (raised || rc) {
        Py_CLEAR(value);
        if (raised)
            KelPy_ErrorFromException(raised);
        else
            PyErr_Format(PyExc_ValueError, "fetch error: %s", err.c_str());
        return nullptr;
    }
    return value ? value : Py_NewRef(Py_None);
}

// A null auto pointer allocates before a store; else the message.
bool readyForStore(CPointer *p, const char *nullMessage) {
    if (p->address)
        return true;
    if (!(p->flags & kAuto)) {
        PyErr_SetString(PyExc_ValueError, nullMessage);
        return false;
    }
    return allocate(p, -1, false) == 0;
}

int storeAt(CPointer *p, PyObject *value, Py_ssize_t index) {
    if (!readyForStore(p, "cannot store value at NULL pointer"))
        return -1;
    long size = 0;
    char *at = elementAt(p, index, "store index out of range", &size);
    if (!at)
        return -1;
    return KelPyCData_StoreElement(value, at, elementOf(p), (size_t)size, true);
}

// The index of a subscript: negative ones count from the end.
bool indexOf(CPointer *p, PyObject *key, Py_ssize_t *out) {
    Py_ssize_t index = PyNumber_AsSsize_t(key, PyExc_IndexError);
    if (index == -1 && PyErr_Occurred())
        return false;
    if (index < 0 && p->count > 0)
        index += p->count;
    *out = index;
    return true;
}

Py_ssize_t lengthOf(PyObject *self) {
    CPointer *p = asPointer(self);
    return p->address ? p->count : 0;
}

// The clipped bounds of a slice with step 1.
bool sliceBounds(PyObject *self, PyObject *slice, Py_ssize_t *start, Py_ssize_t *stop) {
    Py_ssize_t step = 1;
    if (PySlice_Unpack(slice, start, stop, &step) < 0)
        return false;
    if (step != 1) {
        PyErr_SetString(PyExc_TypeError, "CPointer slices take no step");
        return false;
    }
    PySlice_AdjustIndices(lengthOf(self), start, stop, step);
    if (*stop < *start)
        *stop = *start;
    return true;
}

PyObject *newPointer(const char *type, char *address, int count, int flags);

// address + offset as the machine computes it: a wild address may wrap.
char *offsetBy(char *address, uintptr_t offset) {
    return reinterpret_cast<char *>((uintptr_t)address + offset);
}

PyObject *slice(CPointer *p, Py_ssize_t a, Py_ssize_t b) {
    if (a == 0 && b == p->count)
        return newPointer(p->type, p->address, (int)b, 0);
    if (!p->address) {
        PyErr_SetString(PyExc_ValueError, "cannot slice NULL pointer");
        return nullptr;
    }
    long size = elementSize(p);
    if (size < 0)
        return nullptr;
    return newPointer(p->type, offsetBy(p->address, (uintptr_t)a * (uintptr_t)size), (int)(b - a),
                      0);
}

int assignSlice(CPointer *p, Py_ssize_t a, Py_ssize_t b, PyObject *value) {
    if (!readyForStore(p, "cannot store values at NULL pointer"))
        return -1;
    long size = elementSize(p);
    if (size < 0)
        return -1;
    char *start = offsetBy(p->address, (uintptr_t)a * (uintptr_t)size);
    size_t bytes = (size_t)(b - a) * (size_t)size;
    const char *element = elementOf(p);
    if (bytes && !ZNCData_WithinBlock(p->address, start, bytes)) {
        PyErr_SetString(PyExc_IndexError, "slice past the end of its block");
        return -1;
    }
    if (!value || PyObject_TypeCheck(value, &KelPyCPointer_Type)) {
        if (bytes && !KelPyCData_CheckPlace("store error", element, start, bytes))
            return -1;
    }
    if (!value) {
        memset(start, 0, bytes);
        return 0;
    }
    if (PyObject_TypeCheck(value, &KelPyCPointer_Type)) {
        CPointer *q = asPointer(value);
        if (!q->address) {
            PyErr_SetString(PyExc_ValueError, "cannot bcopy from NULL");
            return -1;
        }
        long its = elementSize(q);
        if (its < 0)
            return -1;
        size_t available = (size_t)its * (size_t)(q->count > 0 ? q->count : 1);
        if (!(*elementOf(q) == 'v' && q->count == 0) && available < bytes) {
            PyErr_SetString(PyExc_ValueError, "not enough elements to bcopy");
            return -1;
        }
        if (bytes && !KelPyCData_CheckPlace("store error", elementOf(q), q->address, bytes))
            return -1;
        memmove(start, q->address, bytes);
        return 0;
    }
    return KelPyCData_StoreSequence(value, start, element, *element == 'v' ? 1 : size, b - a, true);
}

/* ---- Python slots ---- */

void dealloc(PyObject *self) {
    CPointer *p = asPointer(self);
    if (p->flags & kAuto)
        releaseOwn(p);
    else
        setOwn(p, nullptr); // the block stays, for free() through another pointer
    free(p->type);
    Py_TYPE(self)->tp_free(self);
}

PyObject *repr(PyObject *self) {
    CPointer *p = asPointer(self);
    std::string text = std::string("<CPointer: ") + p->type;
    char buffer[64];
    snprintf(buffer, sizeof buffer, "@0x%lx", (unsigned long)(uintptr_t)p->address);
    text += buffer;
    if (p->count) {
        snprintf(buffer, sizeof buffer, " X%d", p->count);
        text += buffer;
    }
    if (p->flags & kAuto)
        text += " [auto]";
    text += ">";
    return PyUnicode_FromString(text.c_str());
}

PyObject *subscript(PyObject *self, PyObject *key) {
    KelPy_EnterThread();
    CPointer *p = asPointer(self);
    if (PySlice_Check(key)) {
        Py_ssize_t a = 0, b = 0;
        if (!sliceBounds(self, key, &a, &b))
            return nullptr;
        return slice(p, a, b);
    }
    Py_ssize_t index = 0;
    if (!indexOf(p, key, &index))
        return nullptr;
    return fetchAt(p, index, false);
}

int assignSubscript(PyObject *self, PyObject *key, PyObject *value) {
    KelPy_EnterThread();
    CPointer *p = asPointer(self);
    if (PySlice_Check(key)) {
        Py_ssize_t a = 0, b = 0;
        if (!sliceBounds(self, key, &a, &b))
            return -1;
        return assignSlice(p, a, b, value);
    }
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "cannot delete a CPointer element");
        return -1;
    }
    Py_ssize_t index = 0;
    if (!indexOf(p, key, &index))
        return -1;
    return storeAt(p, value, index);
}

// The sequence protocol (iteration, `in`, PySequence_GetItem): the
// elements up to the length, so that a pointer of unknown length, or a
// null one, which would answer every index, yields none.
PyObject *item(PyObject *self, Py_ssize_t index) {
    KelPy_EnterThread();
    CPointer *p = asPointer(self);
    if (index < 0 || index >= lengthOf(self)) {
        PyErr_SetString(PyExc_IndexError, "fetch index out of range");
        return nullptr;
    }
    return fetchAt(p, index, false);
}

int assignItem(PyObject *self, Py_ssize_t index, PyObject *value) {
    KelPy_EnterThread();
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "cannot delete a CPointer element");
        return -1;
    }
    return storeAt(asPointer(self), value, index);
}

PyObject *repeat(PyObject *, Py_ssize_t) {
    PyErr_SetString(PyExc_TypeError, "repeat operation is not defined for CPointers");
    return nullptr;
}

PyObject *moved(CPointer *p, PyObject *offset, int sign, const char *message) {
    if (!PyLong_Check(offset)) {
        PyErr_SetString(PyExc_TypeError, message);
        return nullptr;
    }
    long long n = PyLong_AsLongLong(offset);
    if (n == -1 && PyErr_Occurred())
        return nullptr;
    long step = stepOf(p);
    if (step < 0)
        return nullptr;
    uintptr_t delta = (uintptr_t)n * (uintptr_t)step; // wraps as C does
    uintptr_t at = sign > 0 ? (uintptr_t)p->address + delta : (uintptr_t)p->address - delta;
    return newPointer(p->type, reinterpret_cast<char *>(at), 0, 0);
}

PyObject *add(PyObject *a, PyObject *b) {
    if (!PyObject_TypeCheck(a, &KelPyCPointer_Type))
        std::swap(a, b);
    return moved(asPointer(a), b, 1, "cannot add non-int to CPointer");
}

PyObject *subtract(PyObject *a, PyObject *b) {
    if (!PyObject_TypeCheck(a, &KelPyCPointer_Type))
        Py_RETURN_NOTIMPLEMENTED;
    CPointer *p = asPointer(a);
    if (PyObject_TypeCheck(b, &KelPyCPointer_Type)) {
        long step = stepOf(p);
        if (step < 0)
            return nullptr;
        long difference = (long)((uintptr_t)p->address - (uintptr_t)asPointer(b)->address);
        return PyLong_FromLong(difference / step);
    }
    return moved(p, b, -1, "cannot subtract non-int from CPointer");
}

PyObject *illegal(const char *name) {
    PyErr_Format(PyExc_TypeError, "illegal CPointer operation: %s", name);
    return nullptr;
}

#define ILLEGAL2(fn, name)                                                                         \
    PyObject *fn(PyObject *, PyObject *) { return illegal(name); }
#define ILLEGAL1(fn, name)                                                                         \
    PyObject *fn(PyObject *) { return illegal(name); }
ILLEGAL2(multiply, "mutiply")
ILLEGAL2(divide, "divide")
ILLEGAL2(remainder, "remainder")
ILLEGAL2(divmodOp, "divmod")
ILLEGAL2(lshift, "lshift")
ILLEGAL2(rshift, "rshift")
ILLEGAL2(andOp, "and")
ILLEGAL2(xorOp, "xor")
ILLEGAL2(orOp, "or")
ILLEGAL1(negative, "negative")
ILLEGAL1(positive, "positive")
ILLEGAL1(absolute, "absolute")
ILLEGAL1(invert, "invert")
PyObject *power(PyObject *, PyObject *, PyObject *) { return illegal("power"); }

int isNonzero(PyObject *self) { return asPointer(self)->address != nullptr; }

PyObject *asInt(PyObject *self) {
    return PyLong_FromUnsignedLongLong((uintptr_t)asPointer(self)->address);
}

PyObject *asFloat(PyObject *) {
    PyErr_SetString(PyExc_TypeError, "cannot convert CPointer to float type");
    return nullptr;
}

// The Parts' order: the same object is equal, anything else than a pointer
// is less, pointers compare by address.
PyObject *richcompare(PyObject *self, PyObject *other, int op) {
    int order = -1;
    if (self == other)
        order = 0;
    else if (PyObject_TypeCheck(other, &KelPyCPointer_Type)) {
        uintptr_t a = (uintptr_t)asPointer(self)->address;
        uintptr_t b = (uintptr_t)asPointer(other)->address;
        order = a < b ? -1 : a > b ? 1 : 0;
    }
    Py_RETURN_RICHCOMPARE(order, 0, op);
}

/* ---- Methods ---- */

PyObject *mallocMethod(PyObject *self, PyObject *args) {
    KelPy_EnterThread();
    int n = -1;
    if (!PyArg_ParseTuple(args, "|i:malloc", &n))
        return nullptr;
    if (PyTuple_GET_SIZE(args) && n < 0) {
        PyErr_SetString(PyExc_ValueError, "malloc length cannot be negative");
        return nullptr;
    }
    if (allocate(asPointer(self), n, false) < 0)
        return nullptr;
    return Py_NewRef(self);
}

PyObject *reallocMethod(PyObject *self, PyObject *args) {
    KelPy_EnterThread();
    int n = 0;
    if (!PyArg_ParseTuple(args, "i:realloc", &n))
        return nullptr;
    if (n < 1) {
        PyErr_SetString(PyExc_ValueError, "realloc length must be positive");
        return nullptr;
    }
    if (allocate(asPointer(self), n, true) < 0)
        return nullptr;
    return Py_NewRef(self);
}

// Releases only blocks of the bridge's allocator: any other address may be
// static, inside a block, or the C library's.
PyObject *freeMethod(PyObject *self, PyObject *args) {
    KelPy_EnterThread();
    if (!PyArg_ParseTuple(args, ":free"))
        return nullptr;
    CPointer *p = asPointer(self);
    if (p->address) {
        ZNDStrHolder err;
        if (!ZNCData_IsBlockStart(p->address))
            ZNDStr_Append(err.get(), "not an allocated block", -1);
        else if (ZNCData_Release(p->address, err.get()) == 0)
            ZNDStr_SetLength(err.get(), 0);
        if (err.length()) {
            PyErr_Format(PyExc_ValueError, "cannot free: %s", err.c_str());
            return nullptr;
        }
        forgetBlock(p->address);
    }
    p->address = nullptr;
    return Py_NewRef(self);
}

PyObject *fetchEntry(PyObject *self, PyObject *args, bool raw) {
    KelPy_EnterThread();
    Py_ssize_t index = 0;
    if (!PyArg_ParseTuple(args, raw ? "|n:fetch__RAW__" : "|n:fetch", &index))
        return nullptr;
    return fetchAt(asPointer(self), index, raw);
}
PyObject *fetchMethod(PyObject *self, PyObject *args) { return fetchEntry(self, args, false); }
PyObject *fetchRawMethod(PyObject *self, PyObject *args) { return fetchEntry(self, args, true); }

PyObject *storeMethod(PyObject *self, PyObject *args) {
    KelPy_EnterThread();
    PyObject *value = nullptr;
    Py_ssize_t index = 0;
    if (!PyArg_ParseTuple(args, "O|n:store", &value, &index))
        return nullptr;
    if (storeAt(asPointer(self), value, index) < 0)
        return nullptr;
    return Py_NewRef(self);
}

PyDoc_STRVAR(kMallocDoc, "malloc($self, length=None, /)\n--\n\n"
                         "Points the pointer to new zero-filled memory for length elements (its\n"
                         "length when not given) and returns it; an auto pointer first frees the\n"
                         "block it owned.");
PyDoc_STRVAR(kReallocDoc, "realloc($self, length, /)\n--\n\n"
                          "Resizes the block (one the bridge allocated) to length elements, or\n"
                          "allocates one for a NULL pointer; returns the pointer.");
PyDoc_STRVAR(kFreeDoc, "free($self, /)\n--\n\n"
                       "Frees the block and makes the pointer NULL; returns it.  Only blocks\n"
                       "the bridge allocated are freed: any other address is ValueError.");
PyDoc_STRVAR(kFetchDoc, "fetch($self, index=0, /)\n--\n\n"
                        "The element at index as a Python value (p[index] says the same); None\n"
                        "for a NULL pointer.");
PyDoc_STRVAR(kFetchRawDoc, "fetch__RAW__($self, index=0, /)\n--\n\n"
                           "The element at index; an object stays its wrapper even when it is a\n"
                           "string, number, array or dictionary.");
PyDoc_STRVAR(kStoreDoc, "store($self, value, index=0, /)\n--\n\n"
                        "Converts value into the element at index and returns the pointer; a\n"
                        "NULL auto pointer allocates its memory first.");

PyMethodDef sMethods[] = {
    {"malloc", mallocMethod, METH_VARARGS, kMallocDoc},
    {"realloc", reallocMethod, METH_VARARGS, kReallocDoc},
    {"free", freeMethod, METH_VARARGS, kFreeDoc},
    {"fetch", fetchMethod, METH_VARARGS, kFetchDoc},
    {"fetch__RAW__", fetchRawMethod, METH_VARARGS, kFetchRawDoc},
    {"store", storeMethod, METH_VARARGS, kStoreDoc},
    {nullptr, nullptr, 0, nullptr},
};

/* ---- Attributes ---- */

const char *const kMembers[] = {"addr", "auto", "deref", "length", "size", "type", "typeSize"};

PyObject *members();

PyObject *getattro(PyObject *self, PyObject *name) {
    KelPy_EnterThread();
    PyObject *found = nullptr;
    const char *text = KelPy_NameAfterGenericAttr(self, name, &found);
    if (!text)
        return found;
    CPointer *p = asPointer(self);
    const char *element = elementOf(p);
    if (strcmp(text, "type") == 0)
        return PyUnicode_FromString(p->type);
    if (strcmp(text, "addr") == 0 || strcmp(text, "value") == 0)
        return asInt(self);
    if (strcmp(text, "deref") == 0)
        return fetchAt(p, 0, false);
    if (strcmp(text, "deref__RAW__") == 0)
        return fetchAt(p, 0, true);
    if (strcmp(text, "auto") == 0)
        return PyLong_FromLong((p->flags & kAuto) ? 1 : 0);
    if (strcmp(text, "length") == 0)
        return PyLong_FromLong(p->count);
    if (strcmp(text, "typeSize") == 0 || strcmp(text, "size") == 0) {
        bool bytes = strcmp(text, "size") == 0 && *element == 'v' && p->count > 0;
        long size = bytes                                        ? 1
                    : unknownElement(element) || *element == 'v' ? -1
                                                                 : ZNType_Size(element);
        if (size < 0) {
            PyErr_Format(PyExc_TypeError, "unknown type size '%s'", element);
            return nullptr;
        }
        if (strcmp(text, "typeSize") == 0)
            return PyLong_FromLong(size);
        long total = 0;
        if (__builtin_mul_overflow(size, (long)(p->count > 0 ? p->count : 1), &total)) {
            PyErr_SetString(PyExc_OverflowError, "size is too large");
            return nullptr;
        }
        return PyLong_FromLong(total);
    }
    if (strcmp(text, "__members__") == 0)
        return members();
    PyErr_SetObject(PyExc_AttributeError, name);
    return nullptr;
}

int setattro(PyObject *self, PyObject *name, PyObject *value) {
    KelPy_EnterThread();
    const char *text = PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    if (!text) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "attribute name is not a string");
        return -1;
    }
    CPointer *p = asPointer(self);
    if (!value) {
        PyErr_Format(PyExc_AttributeError, "cannot delete CPointer attribute '%s'", text);
        return -1;
    }
    if (strcmp(text, "type") == 0) {
        const char *spec = PyUnicode_Check(value) ? PyUnicode_AsUTF8(value) : nullptr;
        if (!spec) {
            PyErr_Clear();
            PyErr_SetString(PyExc_TypeError, "type spec is not a string");
            return -1;
        }
        char *type = pointerType(spec, "type '%s' is not a pointer",
                                 "type '%s' is not a valid pointer type");
        if (!type)
            return -1;
        free(p->type);
        p->type = type;
        return 0;
    }
    if (strcmp(text, "addr") == 0 || strcmp(text, "value") == 0)
        return addressOf(value, &p->address) ? 0 : -1;
    if (strcmp(text, "deref") == 0)
        return storeAt(p, value, 0);
    if (strcmp(text, "auto") == 0) {
        int truth = PyObject_IsTrue(value);
        if (truth < 0)
            return -1;
        p->flags = truth ? p->flags | kAuto : p->flags & ~kAuto;
        return 0;
    }
    if (strcmp(text, "length") == 0) {
        if (!PyLong_Check(value)) {
            PyErr_SetString(PyExc_TypeError, "length is not an int value");
            return -1;
        }
        long n = PyLong_AsLong(value);
        if (n == -1 && PyErr_Occurred())
            return -1;
        if (n < 0) {
            PyErr_SetString(PyExc_ValueError, "length must be positive int");
            return -1;
        }
        if (n > INT_MAX) {
            PyErr_SetString(PyExc_OverflowError, "length is too large");
            return -1;
        }
        p->count = (int)n;
        return 0;
    }
    PyErr_SetObject(PyExc_AttributeError, name);
    return -1;
}

PyObject *members() {
    PyObject *list = PyList_New(0);
    for (const char *member : kMembers) {
        PyObject *item = list ? PyUnicode_FromString(member) : nullptr;
        if (!item || PyList_Append(list, item) < 0) {
            Py_XDECREF(item);
            Py_XDECREF(list);
            return nullptr;
        }
        Py_DECREF(item);
    }
    return list;
}

PyNumberMethods sNumber;
PyMappingMethods sMapping;
PySequenceMethods sSequence;

PyObject *newPointer(const char *type, char *address, int count, int flags) {
    return KelPyCPointer_New(type, address, count, flags);
}

} // namespace

KELPY_TYPE_RECORD(KelPyCPointer_Type)

PyDoc_STRVAR(kPointerTypeDoc,
             "C pointer data type\n\n"
             "A typed C pointer, made by KelPy.CPointer(type, value, length, auto) or\n"
             "given back for a pointer argument.  p[i] and p.fetch(i) read element i\n"
             "(negative i counts from length), p[i] = v and p.store(v, i) write it;\n"
             "slices and list(p) cover its length elements; p + n and p - n are\n"
             "pointers moved by n elements, p - q the distance; int(p) is the address.\n"
             "\n"
             "Attributes: type (the pointer's encoding, settable), addr (the address,\n"
             "settable), deref (element 0, settable), length (elements covered,\n"
             "settable), auto (frees the memory it allocated when it goes, settable),\n"
             "size (bytes covered) and typeSize (bytes per element).");

extern "C" int KelPyCPointer_Ready(void) {
    if (KelPyCPointer_Type.tp_flags & Py_TPFLAGS_READY)
        return 0;
    sNumber.nb_add = add;
    sNumber.nb_subtract = subtract;
    sNumber.nb_multiply = multiply;
    sNumber.nb_remainder = remainder;
    sNumber.nb_divmod = divmodOp;
    sNumber.nb_power = power;
    sNumber.nb_negative = negative;
    sNumber.nb_positive = positive;
    sNumber.nb_absolute = absolute;
    sNumber.nb_bool = isNonzero;
    sNumber.nb_invert = invert;
    sNumber.nb_lshift = lshift;
    sNumber.nb_rshift = rshift;
    sNumber.nb_and = andOp;
    sNumber.nb_xor = xorOp;
    sNumber.nb_or = orOp;
    sNumber.nb_int = asInt;
    sNumber.nb_float = asFloat;
    sNumber.nb_floor_divide = divide;
    sNumber.nb_true_divide = divide;
    sNumber.nb_index = asInt;
    sMapping.mp_length = lengthOf;
    sMapping.mp_subscript = subscript;
    sMapping.mp_ass_subscript = assignSubscript;
    sSequence.sq_length = lengthOf;
    sSequence.sq_item = item;
    sSequence.sq_ass_item = assignItem;
    sSequence.sq_concat = add;
    sSequence.sq_repeat = repeat;
    KelPyCPointer_Type.tp_name = "KelPy.KelPyCPointer";
    KelPyCPointer_Type.tp_doc = kPointerTypeDoc;
    KelPyCPointer_Type.tp_basicsize = sizeof(CPointer);
    KelPyCPointer_Type.tp_flags = Py_TPFLAGS_DEFAULT;
    KelPyCPointer_Type.tp_dealloc = dealloc;
    KelPyCPointer_Type.tp_repr = repr;
    KelPyCPointer_Type.tp_getattro = getattro;
    KelPyCPointer_Type.tp_setattro = setattro;
    KelPyCPointer_Type.tp_richcompare = richcompare;
    KelPyCPointer_Type.tp_as_number = &sNumber;
    KelPyCPointer_Type.tp_as_mapping = &sMapping;
    KelPyCPointer_Type.tp_as_sequence = &sSequence;
    KelPyCPointer_Type.tp_methods = sMethods;
    return PyType_Ready(&KelPyCPointer_Type);
}

extern "C" PyObject *KelPyCPointer_New(const char *type, void *address, int count, int flags) {
    if (KelPyCPointer_Ready() < 0)
        return nullptr;
    char *copy = pointerType(type ? type : "^v", "type '%s' is not a pointer type",
                             "type '%s' is not a valid type");
    if (!copy)
        return nullptr;
    CPointer *p = PyObject_New(CPointer, &KelPyCPointer_Type);
    if (!p) {
        free(copy);
        return nullptr;
    }
    p->type = copy;
    p->address = static_cast<char *>(address);
    p->count = count < 0 ? 0 : count;
    p->flags = flags & kAuto;
    p->own = nullptr;
    return reinterpret_cast<PyObject *>(p);
}

extern "C" int KelPyCPointer_Check(PyObject *value) {
    return value && PyObject_TypeCheck(value, &KelPyCPointer_Type);
}
extern "C" const char *KelPyCPointer_TypeText(PyObject *p) { return asPointer(p)->type; }
extern "C" void *KelPyCPointer_Address(PyObject *p) { return asPointer(p)->address; }
extern "C" int KelPyCPointer_Count(PyObject *p) { return asPointer(p)->count; }
extern "C" int KelPyCPointer_Flags(PyObject *p) { return asPointer(p)->flags; }

// The module function: CPointer([type, value, length, flag]).
extern "C" PyObject *KelPy_CPointerFunction(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    const char *type = "^v";
    PyObject *value = Py_None;
    int length = 0;
    PyObject *flag = nullptr;
    if (!PyArg_ParseTuple(args, "|sOiO:CPointer", &type, &value, &length, &flag))
        return nullptr;
    if (length < 0) {
        PyErr_SetString(PyExc_ValueError, "length cannot be negative");
        return nullptr;
    }
    int flags = 0;
    if (flag) {
        int truth = PyObject_IsTrue(flag);
        if (truth < 0)
            return nullptr;
        flags = truth ? kAuto : 0;
    }
    char *address = nullptr;
    const char *text = nullptr;
    Py_ssize_t textLength = 0;
    if (PyUnicode_Check(value)) {
        if (!(text = PyUnicode_AsUTF8AndSize(value, &textLength)))
            return nullptr;
    } else if (value != Py_None) {
        if (!PyLong_Check(value)) {
            PyErr_SetString(PyExc_TypeError, "pointer value must be an int or a string");
            return nullptr;
        }
        if (!addressOf(value, &address))
            return nullptr;
    }
    PyObject *result = KelPyCPointer_New(type, address, length, flags);
    if (!result || !text)
        return result;
    // A str's characters are immutable and die with it: the pointer owns a copy.
    ZNDStrHolder err;
    void *copy = ZNCData_Allocate(1, (size_t)textLength + 1, err.get());
    if (!copy) {
        Py_DECREF(result);
        PyErr_Format(PyExc_MemoryError, "cannot copy the string: %s", err.c_str());
        return nullptr;
    }
    memcpy(copy, text, (size_t)textLength);
    CPointer *p = asPointer(result);
    p->address = static_cast<char *>(copy);
    setOwn(p, copy);
    p->flags |= kAuto;
    return result;
}

// Pointer store: a C pointer gives its address.  0 with the address, or 2
// when the value is not a C pointer.
extern "C" int KelPyCPointer_StoreAddress(PyObject *value, void **pointer, const char **valueType) {
    if (!KelPyCPointer_Check(value))
        return 2;
    *pointer = asPointer(value)->address;
    *valueType = asPointer(value)->type;
    return 0;
}
