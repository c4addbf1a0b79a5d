// What the four Foundation wrappers share (see KelPyFoundation.h).
#include "objects/KelPyFoundation.h"
#include "objects/KelPyObjects.h"
#include "convert/KelPyConvertPrivate.h"

#include <KelCore/ZNLog.h>

#include <cstring>
#include <utility>
#include <vector>

namespace kelpyfoundation {

namespace {
// Larger repeats fail before anything is built: the bridge would otherwise
// try to allocate what no process can hold.
const Py_ssize_t kMaxRepeatUnits = Py_ssize_t(1) << 28;
} // namespace

id self(PyObject *wrapper, Class kind) {
    KelPy_EnterThread();
    id object = KelPy_IdForObjectOrError(wrapper);
    if (object != ZNID_FAILED && object && !ZNId_ClaimsKindOf(object, kind))
        ZNWarning("KelPy: %s wrapper of an object that is not a kind of %s",
                  Py_TYPE(wrapper)->tp_name, class_getName(kind));
    if (!object) {
        KelPy_RaiseError("nil object");
        return ZNID_FAILED;
    }
    return object;
}

bool isMutable(id object, Class mutableClass, const char *text) {
    if (ZNId_ClaimsKindOf(object, mutableClass))
        return true;
    KelPy_RaiseError(text);
    return false;
}

PyObject *toPython(id object) { return KelPy_ValueFromIdOrError(object); }

id toId(PyObject *value, const char *prefix) {
    ZNDStrHolder err;
    id object = KelPy_IdFromValueAuto(value, err.get());
    if (object == ZNID_FAILED) {
        if (PyErr_Occurred())
            PyErr_Clear();
        ZNDStrHolder text;
        ZNDStr_VAppend(&text, prefix, err.length() ? err.c_str() : "conversion failed", nullptr);
        KelPy_RaiseErrorStr(&text);
    }
    return object;
}

PyObject *native(PyObject *value) {
    PyTypeObject *t = Py_TYPE(value);
    if (t != &KelPyNumObject_Type && t != &KelPyStrObject_Type)
        return Py_NewRef(value);
    id object = KelPy_IdForObjectOrError(value);
    if (object == ZNID_FAILED)
        return nullptr;
    ZNDStrHolder err;
    PyObject *result = KelPy_DeepValueFromId(object, err.get());
    if (!result && !PyErr_Occurred())
        PyErr_SetString(KelPyError, err.length() ? err.c_str() : "conversion failed");
    return result;
}

void clampRange(Py_ssize_t length, Py_ssize_t *lo, Py_ssize_t *hi) {
    if (*lo < 0)
        *lo = 0;
    if (*lo > length)
        *lo = length;
    if (*hi < 0)
        *hi = 0;
    if (*hi > length)
        *hi = length;
    if (*hi < *lo)
        *hi = *lo;
}

KeyKind parseKey(PyObject *key, Py_ssize_t length, Py_ssize_t *index, Py_ssize_t *lo,
                 Py_ssize_t *hi) {
    if (PySlice_Check(key)) {
        Py_ssize_t step;
        if (PySlice_Unpack(key, lo, hi, &step) < 0)
            return kFailed;
        if (step != 1) {
            PyErr_SetString(PyExc_TypeError, "slice step must be 1");
            return kFailed;
        }
        PySlice_AdjustIndices(length, lo, hi, step);
        clampRange(length, lo, hi);
        return kSlice;
    }
    if (!PyIndex_Check(key)) {
        PyErr_Format(PyExc_TypeError, "indices must be integers or slices, not %.200s",
                     Py_TYPE(key)->tp_name);
        return kFailed;
    }
    Py_ssize_t i = PyNumber_AsSsize_t(key, PyExc_IndexError);
    if (i == -1 && PyErr_Occurred())
        return kFailed;
    *index = i < 0 ? i + length : i;
    return kIndex;
}

bool repeatFits(Py_ssize_t length, Py_ssize_t n) {
    if (n <= 0 || length == 0 || n <= kMaxRepeatUnits / length)
        return true;
    PyErr_SetString(PyExc_MemoryError, "repeated value is too large");
    return false;
}

PyObject *richCompare(PyObject *a, PyObject *b, int op, PyTypeObject *type,
                      bool (*accepts)(PyObject *), Class kind, int (*compare)(id, id)) {
    KelPy_EnterThread();
    if (Py_TYPE(a) != type)
        std::swap(a, b), op = _Py_SwappedOp[op];
    bool bridged = KelPyObject_Check(b) || KelPy_IdForObject(b, nullptr) != ZNID_FAILED;
    if (!bridged && !accepts(b))
        Py_RETURN_NOTIMPLEMENTED;
    KelPyLocalPool pool;
    int c = -1;
    id x = KelPy_IdForObject(a, nullptr);
    ZNDStrHolder err;
    id y = bridged ? KelPy_IdForObject(b, nullptr) : KelPy_DeepIdFromValue(b, err.get());
    if (PyErr_Occurred())
        PyErr_Clear();
    if (x != ZNID_FAILED && y != ZNID_FAILED && x && ZNId_ClaimsKindOf(y, kind))
        c = compare(x, y);
    Py_RETURN_RICHCOMPARE(c, 0, op);
}

PyMethodDef *methodTable(const PyMethodDef *own) {
    std::vector<PyMethodDef> table;
    for (const PyMethodDef *m = own; m->ml_name; m++)
        table.push_back(*m);
    for (const PyMethodDef *m = KelPyObject_Methods(); m->ml_name; m++) {
        bool replaced = false;
        for (const PyMethodDef *o = own; o->ml_name; o++)
            replaced = replaced || strcmp(o->ml_name, m->ml_name) == 0;
        if (!replaced)
            table.push_back(*m);
    }
    table.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
    // Type records live for the process, and so does their table.
    auto *lasting = new PyMethodDef[table.size()];
    std::copy(table.begin(), table.end(), lasting);
    return lasting;
}

} // namespace kelpyfoundation

extern "C" void KelPyFoundation_FillSlots(PyTypeObject *type) {
    if (type == &KelPySeqObject_Type)
        KelPyArray_FillSlots(type);
    else if (type == &KelPyStrObject_Type)
        KelPyString_FillSlots(type);
    else if (type == &KelPyMapObject_Type)
        KelPyDictionary_FillSlots(type);
    else if (type == &KelPyNumObject_Type)
        KelPyNumber_FillSlots(type);
}
