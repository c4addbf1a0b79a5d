// Which Python value stands for an id and back: the class converters of the
// language table's two class maps, gated by the conversion levels, and the
// ordinary, raw and bound-class conversions built on them.
//
// A map-1 entry (keyed by class, looked up with inheritance) holds the
// id-to-Python converters in its words; a map-2 entry (keyed by Python
// type, exact) the Python-to-id ones.  The first word converts instances,
// the second classes; only bound classes have a second word.
#include "convert/KelPyConvertPrivate.h"
#include "interp/KelPyGuard.h"
#include "interp/KelPyPrivate.h"
#include "objects/KelPyObjects.h"
#include "define/KelPyDefine.h"

#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNOptions.h>

#include <string.h>

#include <string>

namespace {

typedef PyObject *(*ToPython)(id object, ZNClassInfo *entry, ZNDStr *err);
typedef id (*ToId)(PyObject *value, ZNClassInfo *entry, ZNDStr *err);

ToPython toPythonOf(void *word) { return reinterpret_cast<ToPython>(word); }
ToId toIdOf(void *word) { return reinterpret_cast<ToId>(word); }
template <class F> void *wordOf(F function) { return reinterpret_cast<void *>(function); }

// The map-1 record a class inherits, kept for the classes converted last:
// every result of a send asks.  The KelPy table's map 1 changes only here
// (KelPy_RegisterConverters, KelPy_RegisterBoundClass), each change
// forgetting what was kept; its records are never freed.  Only classes of
// the runtime's table are kept.  Used with the GIL held.
struct InheritedEntry {
    Class cls;
    ZNClassInfo *info;
};
InheritedEntry sInherited[64];

void forgetInherited() {
    for (InheritedEntry &e : sInherited)
        e.cls = Nil;
}

ZNClassInfo *inheritedInfo(ZNLang *lang, Class cls) {
    uintptr_t a = reinterpret_cast<uintptr_t>(cls);
    InheritedEntry &e = sInherited[((a >> 4) ^ (a >> 10)) & 63];
    if (e.cls == cls && cls)
        return e.info;
    ZNClassInfo *info = ZNLang_ClassInfoInherited(lang, cls, 1);
    e.cls = KelPy_IsTableClass(cls) ? cls : Nil;
    e.info = info;
    return info;
}

/* ---- Objective-C to Python ---- */

PyObject *proxyToPython(id object, ZNClassInfo *, ZNDStr *err) {
    if (KelPyOpt_Id2Py < 1)
        return KelPy_WrapperForId(object, err);
    PyObject *value = KelPy_ProxyValue(object);
    return value ? Py_NewRef(value) : KelPy_WrapperForId(object, err);
}

PyObject *stringAtLevel(id object, int level, ZNDStr *err) {
    if (KelPyOpt_Id2Py < level)
        return KelPy_WrapperForId(object, err);
    return KelPyText_FromNSString(object, err);
}
PyObject *stringToPython(id object, ZNClassInfo *, ZNDStr *err) {
    return stringAtLevel(object, 2, err);
}
PyObject *mutableStringToPython(id object, ZNClassInfo *, ZNDStr *err) {
    return stringAtLevel(object, 3, err);
}

PyObject *numberToPython(id object, ZNClassInfo *, ZNDStr *err) {
    if (KelPyOpt_Id2Py < 2)
        return KelPy_WrapperForId(object, err);
    return KelPyNumber_FromNSNumber(object, err);
}

PyObject *arrayToPython(id object, ZNClassInfo *, ZNDStr *err) {
    if (KelPyOpt_Id2Py < 4)
        return KelPy_WrapperForId(object, err);
    return KelPy_ArrayToPython(object, err, ZNOpt_MaxRecursion);
}

PyObject *dictionaryToPython(id object, ZNClassInfo *, ZNDStr *err) {
    if (KelPyOpt_Id2Py < 4)
        return KelPy_WrapperForId(object, err);
    return KelPy_DictionaryToPython(object, err, ZNOpt_MaxRecursion);
}

/* ---- Python to Objective-C ---- */

id wrapperToId(PyObject *value, ZNClassInfo *, ZNDStr *err) {
    return KelPy_WrapFallback(value, err); // the wrapper's id at every level
}

id strToId(PyObject *value, ZNClassInfo *, ZNDStr *err) {
    if (KelPyOpt_Py2Id < 2)
        return KelPy_WrapFallback(value, err);
    return KelPyText_ToNSString(value, err);
}

id intToId(PyObject *value, ZNClassInfo *, ZNDStr *err) {
    if (KelPyOpt_Py2Id < 2)
        return KelPy_WrapFallback(value, err);
    return KelPyNumber_FromInt(value, err);
}

id floatToId(PyObject *value, ZNClassInfo *, ZNDStr *err) {
    if (KelPyOpt_Py2Id < 2)
        return KelPy_WrapFallback(value, err);
    return [ZNNSNumberClass numberWithDouble:PyFloat_AS_DOUBLE(value)];
}

id boolToId(PyObject *value, ZNClassInfo *, ZNDStr *err) {
    if (KelPyOpt_Py2Id < 2)
        return KelPy_WrapFallback(value, err);
    return [ZNNSNumberClass numberWithBool:value == Py_True];
}

id bytesToId(PyObject *value, ZNClassInfo *, ZNDStr *err) {
    if (KelPyOpt_Py2Id < 2)
        return KelPy_WrapFallback(value, err);
    return [KelPy_NSDataClass() dataWithBytes:PyBytes_AS_STRING(value)
                                       length:(NSUInteger)PyBytes_GET_SIZE(value)];
}

id sequenceToId(PyObject *value, ZNClassInfo *, ZNDStr *err) {
    if (KelPyOpt_Py2Id < 4)
        return KelPy_WrapFallback(value, err);
    return KelPy_SequenceToArray(value, err, ZNOpt_MaxRecursion);
}

id dictToId(PyObject *value, ZNClassInfo *, ZNDStr *err) {
    if (KelPyOpt_Py2Id < 4)
        return KelPy_WrapFallback(value, err);
    return KelPy_DictToDictionary(value, err, ZNOpt_MaxRecursion);
}

/* ---- Bound classes ---- */

// "repr(type)  --- repr(value)" of the pending Python error, which is cleared.
void appendPythonError(ZNDStr *err) {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    for (PyObject *part : {type, value}) {
        PyObject *text = part ? PyObject_Repr(part) : nullptr;
        const char *utf8 = text ? PyUnicode_AsUTF8(text) : nullptr;
        ZNDStr_Append(err, utf8 ? utf8 : "?", -1);
        Py_XDECREF(text);
        if (part == type)
            ZNDStr_Append(err, "  --- ", -1);
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyErr_Clear();
}

PyObject *boundInstanceToPython(id object, ZNClassInfo *entry, ZNDStr *err) {
    if (PyObject *known = KelPy_LookupId(object))
        return Py_NewRef(known);
    if (KelPyOpt_Id2Py < 1)
        return KelPy_WrapperForId(object, err);
    PyObject *instance = PyObject_CallNoArgs(static_cast<PyObject *>(entry->object));
    if (!instance) {
        appendPythonError(err);
        return nullptr;
    }
    // The instance holds a reference of its own; while Objective-C holds
    // others, the instance holds itself.
    NSIncrementExtraRefCount(object);
    Py_INCREF(instance);
    KelPy_Bind(object, instance);
    KelPy_WatchInstance(instance);
    return instance;
}

PyObject *boundClassToPython(id object, ZNClassInfo *, ZNDStr *err) {
    if (PyObject *known = KelPy_LookupId(object))
        return Py_NewRef(known);
    return KelPy_WrapperForId(object, err);
}

// The id a Python object is bound to, else ZNID_FAILED.
id boundId(PyObject *value) {
    ZNDStrHolder scratch;
    return KelPy_IdForObject(value, scratch.get());
}

id boundInstanceToId(PyObject *value, ZNClassInfo *entry, ZNDStr *err) {
    id known = boundId(value);
    if (known != ZNID_FAILED)
        return known;
    if (KelPyOpt_Py2Id < 1)
        return KelPy_WrapFallback(value, err);
    Class cls = static_cast<Class>(entry->object);
    id object = nil;
    KelPyGuard guarded;
    id failure = guarded.run([&] { object = [cls alloc]; });
    if (failure || !object) {
        ZNDStr_Appendf(err, "cannot allocate an instance of %s", class_getName(cls));
        return ZNID_FAILED;
    }
    KelPy_Bind(object, value);
    KelPy_WatchInstance(value);
    return object;
}

id boundClassToId(PyObject *value, ZNClassInfo *entry, ZNDStr *err) {
    id known = boundId(value);
    if (known != ZNID_FAILED)
        return known;
    if (KelPyOpt_Py2Id < 1)
        return KelPy_WrapFallback(value, err);
    id cls = static_cast<id>(entry->object);
    KelPy_Bind(cls, value);
    return cls;
}

/* ---- The rows entered at start-up ---- */

struct ClassRow {
    const char *className;
    ToPython convert;
    const char *label;
};

const ClassRow classRows[] = {
    {"ZNPyObject", proxyToPython, "ZNPyObject:PyObject"},
    {"NSString", stringToPython, "NSString:PyString"},
    {"NSMutableString", mutableStringToPython, "NSMutableString:PyString"},
    {"NSNumber", numberToPython, "NSNumber:PyInt/Float"},
    {"NSArray", arrayToPython, "NSArray:PyList"},
    {"NSDictionary", dictionaryToPython, "NSDictionary:PyDict"},
};

struct TypeRow {
    PyTypeObject *type;
    const char *className;
    ToId convert;
    const char *label;
};

} // namespace

extern "C" void KelPy_RegisterConverters(void) {
    ZNLang *lang = KelPy_Lang;
    if (!lang) {
        ZNAssert(lang != nullptr);
        return;
    }
    forgetInherited();
    for (const ClassRow &row : classRows) {
        Class cls = objc_lookUpClass(row.className);
        if (cls)
            ZNLang_SetClassInfo(lang, 1, cls, nullptr, row.label, wordOf(row.convert), nullptr, 0);
    }
    const TypeRow typeRows[] = {
        {&KelPyObject_Type, nullptr, wrapperToId, "KelPyObject:id"},
        {&KelPyMapObject_Type, "NSDictionary", wrapperToId, "KelPyMapObject:NSDictionary"},
        {&KelPySeqObject_Type, "NSArray", wrapperToId, "KelPySeqObject:NSArray"},
        {&KelPyStrObject_Type, "NSString", wrapperToId, "KelPyStrObject:NSString"},
        {&KelPyNumObject_Type, "NSNumber", wrapperToId, "KelPyNumObject:NSNumber"},
        {&PyUnicode_Type, "NSString", strToId, "PyString:NSString"},
        {&PyLong_Type, "NSNumber", intToId, "PyInt:NSNumber"},
        {&PyFloat_Type, "NSNumber", floatToId, "PyFloat:NSNumber"},
        {&PyBool_Type, "NSNumber", boolToId, "PyBool:NSNumber"},
        {&PyBytes_Type, "NSData", bytesToId, "PyBytes:NSData"},
        {&PyTuple_Type, "NSArray", sequenceToId, "PyTuple:NSArray"},
        {&PyList_Type, "NSArray", sequenceToId, "PyList:NSArray"},
        {&PyDict_Type, "NSDictionary", dictToId, "PyDict:NSDictionary"},
    };
    for (const TypeRow &row : typeRows)
        ZNLang_SetClassInfo(lang, 2, row.type,
                            row.className ? objc_lookUpClass(row.className) : nullptr, row.label,
                            wordOf(row.convert), nullptr, 0);
}

extern "C" void KelPy_RegisterBoundClass(Class cls, PyObject *pythonClass) {
    ZNLang *lang = KelPy_Lang;
    if (!lang || !pythonClass) {
        ZNAssert(lang && pythonClass);
        return;
    }
    const char *className = cls ? class_getName(cls) : "Nil";
    const char *pythonName =
        PyType_Check(pythonClass) ? reinterpret_cast<PyTypeObject *>(pythonClass)->tp_name : "?";
    std::string label1 = std::string(className) + ":<" + pythonName + ">";
    std::string label2 = std::string("<") + pythonName + ">:" + className;
    Py_INCREF(pythonClass); // held by the class maps
    forgetInherited();
    ZNLang_SetClassInfo(lang, 1, cls, pythonClass, label1.c_str(), wordOf(boundInstanceToPython),
                        wordOf(boundClassToPython), 1);
    ZNLang_SetClassInfo(lang, 2, pythonClass, cls, label2.c_str(), wordOf(boundInstanceToId),
                        wordOf(boundClassToId), 1);
    if (cls)
        KelPy_Bind(cls, pythonClass);
}

extern "C" PyObject *KelPy_ValueFromId(id object, ZNDStr *err) {
    if (object == ZNID_FAILED) {
        ZNDStr_Append(err, "invalid object", -1);
        return nullptr;
    }
    ZNLang *lang = KelPy_Lang;
    if (object && lang) {
        if (ZNId_IsClass(object)) {
            ZNClassInfo *entry = inheritedInfo(lang, (Class)object);
            if (entry && entry->convertClass)
                return toPythonOf(entry->convertClass)(object, entry, err);
        } else {
            ZNClassInfo *entry = inheritedInfo(lang, object_getClass(object));
            if (entry && entry->convertInstance) {
                if (!entry->convertClass && KelPyOpt_Id2Py > 0 && KelPyOpt_RawReturn) {
                    // A value that already has a Python object comes back as it.
                    if (PyObject *known = KelPy_LookupId(object))
                        return Py_NewRef(known);
                }
                return toPythonOf(entry->convertInstance)(object, entry, err);
            }
        }
    }
    return KelPy_WrapperForId(object, err);
}

extern "C" PyObject *KelPy_RawValueFromId(id object, ZNDStr *err) {
    if (object == ZNID_FAILED) {
        ZNDStr_Append(err, "invalid object", -1);
        return nullptr;
    }
    ZNLang *lang = KelPy_Lang;
    if (object && lang) {
        bool cls = ZNId_IsClass(object);
        ZNClassInfo *entry = inheritedInfo(lang, cls ? (Class)object : object_getClass(object));
        // Only bound classes convert: no string, number or collection does.
        if (entry && entry->convertClass)
            return toPythonOf(cls ? entry->convertClass : entry->convertInstance)(object, entry,
                                                                                  err);
    }
    return KelPy_WrapperForId(object, err);
}

extern "C" id KelPy_WrapFallback(PyObject *value, ZNDStr *err) {
    if (value && KelPyObject_Check(value))
        return KelPy_IdForObject(value, err);
    if (KelPyOpt_Py2Id > 0)
        return KelPy_IdOrProxyForObject(value, err);
    ZNDStr_Append(err, "not an KelPy object", -1);
    return ZNID_FAILED;
}

extern "C" id KelPy_IdFromValue(PyObject *value, ZNDStr *err) {
    if (!value || value == Py_None)
        return nil;
    ZNLang *lang = KelPy_Lang;
    if (lang) {
        ZNClassInfo *entry = ZNLang_ClassInfo(lang, 2, Py_TYPE(value));
        // A class of a script: bound on the fly when it derives from a bound class.
        if (!entry && (Py_TYPE(value)->tp_flags & Py_TPFLAGS_HEAPTYPE) &&
            !(entry = KelPy_PythonClassInfo(reinterpret_cast<PyObject *>(Py_TYPE(value)), err)))
            return ZNID_FAILED;
        if (entry && entry->convertInstance)
            return toIdOf(entry->convertInstance)(value, entry, err);
        if (PyType_Check(value)) {
            entry = ZNLang_ClassInfo(lang, 2, value);
            if (!entry &&
                (reinterpret_cast<PyTypeObject *>(value)->tp_flags & Py_TPFLAGS_HEAPTYPE) &&
                !(entry = KelPy_PythonClassInfo(value, err)))
                return ZNID_FAILED;
            if (entry && entry->convertClass)
                return toIdOf(entry->convertClass)(value, entry, err);
        }
    }
    return KelPy_WrapFallback(value, err);
}

extern "C" id KelPy_IdFromValueAuto(PyObject *value, ZNDStr *err) {
    return KelPyOpt_AutoConvert ? KelPy_DeepIdFromValue(value, err) : KelPy_IdFromValue(value, err);
}

/* ---- Variants that raise ---- */

namespace {
void setKelPyError(ZNDStr *err) {
    PyErr_SetString(KelPyError, err->length ? err->string : "conversion failed");
}
} // namespace

extern "C" PyObject *KelPy_ValueFromIdOrError(id object) {
    ZNDStrHolder err;
    PyObject *value = KelPy_ValueFromId(object, err.get());
    if (!value)
        setKelPyError(err.get());
    return value;
}

extern "C" PyObject *KelPy_RawValueFromIdOrError(id object) {
    ZNDStrHolder err;
    PyObject *value = KelPy_RawValueFromId(object, err.get());
    if (!value)
        setKelPyError(err.get());
    return value;
}

extern "C" id KelPy_IdFromValueOrError(PyObject *value) {
    ZNDStrHolder err;
    id object = KelPy_IdFromValue(value, err.get());
    if (object == ZNID_FAILED)
        setKelPyError(err.get());
    return object;
}

extern "C" id KelPy_IdFromValueOrRaise(PyObject *value) {
    ZNDStrHolder err;
    id object = KelPy_IdFromValue(value, err.get());
    if (object == ZNID_FAILED)
        ZNRaise(ZNTypeConversionException, err.get(), @"%s", err.c_str());
    return object;
}

extern "C" PyObject *KelPy_ValueFromIdOrRaise(id object) {
    ZNDStrHolder err;
    PyObject *value = KelPy_ValueFromId(object, err.get());
    if (!value)
        ZNRaise(ZNTypeConversionException, err.get(), @"%s", err.c_str());
    return value;
}

extern "C" void KelPy_DumpConverters(void) { ZNLang_DumpClassMaps(KelPy_Lang); }
