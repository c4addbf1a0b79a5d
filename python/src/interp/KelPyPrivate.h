/*
 * Declarations shared by the units of the Python bridge.
 *
 * Conventions: functions returning a Python value give a new reference, or
 * NULL with the message appended to `err`; functions returning an id give
 * it, nil (0) being a valid result, or ZNID_FAILED ((id)-1) on failure.
 * Variants ending in OrError set KelPyError instead of taking `err`;
 * variants ending in OrRaise raise ZNTypeConversionException.  Every
 * function that touches Python objects runs with the GIL held.
 */
#ifndef KELPY_KELPYPRIVATE_H
#define KELPY_KELPYPRIVATE_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <objc/runtime.h>

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNHash.h>
#include <KelCore/ZNId.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/Bridge/ZNThread.h>

#include <KelPy/KelPy.h>

ZN_BEGIN_DECLS

/* ---- Module (KelPyModule.mm, KelPyModuleFunctions.mm) ---- */

/* The module's two exception classes (null before the module starts). */
extern PyObject *KelPyError;
extern PyObject *KelPyException;
/* The module object, kept for the process (borrowed). */
PyObject *KelPy_Module(void);
/* Raises KelPyError with the text. */
void KelPy_RaiseError(const char *text);
/* Raises KelPyError with the text of `err` (an empty one reads "unknown error"). */
void KelPy_RaiseErrorStr(ZNDStr *err);
/* The module's function table (terminated). */
extern PyMethodDef KelPy_ModuleMethods[];

/* ---- Threads and pools (KelPyThreads.mm) ---- */

/*
 * Called on every entry from Python: makes sure the calling thread has its
 * core record and a lasting autorelease pool, kept in a per-thread slot and
 * released when the thread ends.
 */
void KelPy_EnterThread(void);
/* Makes the bridge hear of the calling thread's end (KelPy_EnterThread does). */
void KelPy_WatchThreadEnd(void);
/* Drop the Python result the record keeps of its thread's last call of a
   Python method (KelPyDispatch.mm) or forwarded message
   (ZNPyObjectForward.mm), at the thread's end. */
void KelPy_DropMethodResult(ZNThreadState *record);
void KelPy_DropForwardResult(ZNThreadState *record);
/* Whether the thread of the record has its lasting pool. */
int KelPy_HasLastingPool(ZNThreadState *record);
/* The lasting pools not yet released (for tests). */
long KelPy_LastingPoolCount(void);
/* Whether Python has been finalised (Py_AtExit); Python references
   released after that are dropped untouched. */
int KelPy_PythonFinalized(void);
/* Py_DECREF unless Python is gone; takes the GIL when the calling thread
   does not hold it. */
void KelPy_DecRefFromObjC(PyObject *object);
/* The same from a thread that may hold a lock of the core: without the
   GIL, the reference goes later, on Python's main thread. */
void KelPy_DecRefLater(PyObject *object);

/* ---- Identity registry (KelPyRegistry.mm) ---- */

void KelPy_InitRegistry(void);
PyObject *KelPy_WrapperForId(id object, ZNDStr *err);
PyObject *KelPy_WrapperForIdOrError(id object);
/* Whether the id has a Python object: the language table's hasObjectValue. */
int KelPy_HasObjectValue(id object);
/* The registered Python object (borrowed) or NULL. */
PyObject *KelPy_LookupId(id object);
int KelPy_Bind(id object, PyObject *value);
id KelPy_Unbind(PyObject *instance);
/* None: nil; a wrapper: its id; a bound or proxied value: its id. */
id KelPy_IdForObject(PyObject *value, ZNDStr *err);
id KelPy_IdForObjectOrError(PyObject *value);
/* As KelPy_IdForObject, else a new ZNPyObject proxy for the value. */
id KelPy_IdOrProxyForObject(PyObject *value, ZNDStr *err);
void KelPy_ForgetWrapper(PyObject *wrapper);
void KelPy_ForgetProxy(id proxy);
/* The core's deallocation observer: any thread, never takes the GIL. */
void KelPy_ObjectFreed(id object);
/* Enters value -> proxy in the Python table (the proxy's side of
   KelPy_IdOrProxyForObject). */
void KelPy_RegisterProxy(PyObject *value, id proxy);

/* ---- Proxies: Python values seen by Objective-C (KelPyProxy.mm) ---- */

/* The ZNPyObject class. */
Class KelPy_ProxyClass(void);
/* A new autoreleased proxy holding a reference to the value, or nil. */
id KelPy_NewProxy(PyObject *value);
/* The Python value a proxy stands for (borrowed), or NULL when `object` is no proxy. */
PyObject *KelPy_ProxyValue(id object);

/* ---- Options (KelPyOptions.mm), read from the user defaults "ZNPy_<name>" at start-up ---- */

void KelPy_ReadOptions(void);
extern int KelPyOpt_Id2Py;                  /* Id2Py, default 3 */
extern int KelPyOpt_Py2Id;                  /* Py2Id, default 3 */
extern unsigned char KelPyOpt_RawReturn;    /* RawReturn, default 1 */
extern unsigned char KelPyOpt_AutoConvert;  /* AutoConvert, default 0 */
extern unsigned char KelPyOpt_Overload;     /* Overload, default 1: Foundation wrappers by class */
extern unsigned char KelPyOpt_DirectInvoke; /* DirectInvoke, default 1 */
extern unsigned char KelPyOpt_CoerceArgs;   /* CoerceArgs, default 1 */
extern unsigned char KelPyOpt_OldCFun;      /* OldCFun, default 0 */
extern unsigned char KelPyOpt_SelectorMap;  /* SelectorMap, default 1 */

/* ---- Object wrappers (KelPyObject*.mm) ---- */

/*
 * The record shared by the six wrapper types.  idNext links the wrappers of
 * one bucket of the registry's id table: it takes the word that Python's
 * allocator would leave unused (its blocks are multiples of 16 bytes), so
 * the table costs a bucket pointer a wrapper and no slot of its own.
 */
typedef struct KelPyObjectRecord {
    PyObject_HEAD intptr_t idWord; /* an id, nil, or a bad marker (-1, -2, low bits set) */
    PyObject *idNext;              /* the registry's: the next wrapper of its bucket */
} KelPyObjectRecord;

#define KELPY_ILLEGAL_OBJECT ((intptr_t)-1)
#define KELPY_DEALLOCED_OBJECT ((intptr_t)-2)

/*
 * Defines a static type record whose slots are filled before PyType_Ready
 * (the header alone is initialised here).
 */
#define KELPY_TYPE_RECORD(name)                                                                    \
    _Pragma("GCC diagnostic push")                                                                 \
        _Pragma("GCC diagnostic ignored \"-Wmissing-field-initializers\"")                         \
            PyTypeObject name = {PyVarObject_HEAD_INIT(nullptr, 0)};                               \
    _Pragma("GCC diagnostic pop")

extern PyTypeObject KelPyObject_Type;
extern PyTypeObject KelPyClassObject_Type;
extern PyTypeObject KelPyMapObject_Type;
extern PyTypeObject KelPySeqObject_Type;
extern PyTypeObject KelPyStrObject_Type;
extern PyTypeObject KelPyNumObject_Type;

/* Whether the runtime's class table holds the class (or the metaclass's
   class): such a class is never freed, so its address names it for good. */
static inline int KelPy_IsTableClass(Class cls) {
    const char *name = cls ? class_getName(cls) : NULL;
    Class found = name ? objc_lookUpClass(name) : Nil;
    return found && (class_isMetaClass(cls) ? object_getClass((id)found) : found) == cls;
}

/* Whether the value is one of the six wrapper types (exact types). */
int KelPyObject_Check(PyObject *value);
/* The reason a wrapper's id word is bad, or null when it is usable. */
const char *KelPyObject_BadReason(intptr_t idWord);
/* A new wrapper of `object`, or null: a Python error, or the text of the
   exception its retain raised in `err`. */
PyObject *KelPyObject_New(id object, ZNDStr *err);
/* Readies the six types (the attribute slots come from KelPyObject_FillAttributeSlots). */
int KelPyObject_ReadyTypes(void);
void KelPyObject_FillAttributeSlots(PyTypeObject *type);
/* Takes a parked wrapper (one without references, kept in the id table
   while its object lives) out of the parked ones: 1, or 0 when it is not
   parked.  With the GIL held. */
int KelPyObject_Unpark(PyObject *wrapper);
/* Makes an unparked wrapper of `object` a live one, as KelPyObject_New
   would: 1, or 0 with the text of the exception its retain raised in `err`
   (the wrapper parked again). */
int KelPyObject_Revive(PyObject *wrapper, id object, ZNDStr *err);
/* The id word of a wrapper, else KelPy_IdForObject with no message. */
id KelPyObject_Id(PyObject *value);
void KelPyObject_SetId(PyObject *wrapper, intptr_t idWord);
/* Appends the printed form of an id. */
void KelPyObject_Describe(id object, ZNDStr *out);
PyObject *KelPyObject_GetAttr(PyObject *self, PyObject *name);
/* The names __members__ lists and __dir__ answers: the method table's, __iv__, __xv__. */
PyObject *KelPyObject_Members(PyObject *self, PyObject *unused);
/* Whether the wrapper retains its id (an instance other than a pool or a Protocol). */
int KelPy_IsRetainedInstance(id object);

/* Orders two ids as the compare slot does (-1, 0, 1); never fails. */
int KelPyObject_CompareIds(id x, id y);
/* The generic method table of the wrappers (terminated). */
const PyMethodDef *KelPyObject_Methods(void);

/* ---- Foundation wrappers (KelPyFoundation.mm, KelPyArray.mm, KelPyString.mm,
   KelPyDictionary.mm, KelPyNumber.mm) ---- */

/* Fills the protocol slots of the four Foundation wrapper types (others untouched). */
void KelPyFoundation_FillSlots(PyTypeObject *type);
void KelPyArray_FillSlots(PyTypeObject *type);
void KelPyString_FillSlots(PyTypeObject *type);
void KelPyDictionary_FillSlots(PyTypeObject *type);
void KelPyNumber_FillSlots(PyTypeObject *type);

/* ---- Info (KelPyInfo.mm) ---- */

/* The module's Info object (a new reference), or NULL with a Python error. */
PyObject *KelPyInfo_New(void);

/* ---- Utilities (KelPyUtility.mm) ---- */

PyObject *KelPy_SplitWords(const char *text, int asList, char separator);
PyObject *KelPy_StringListToPython(const char *const *list);
PyObject *KelPy_PairsToDict(const char *text);
/* The UTF-8 characters of a str (valid while the str lives), else NULL
   with TypeError "not a string". */
const char *KelPy_StringArg(PyObject *value);
/* Appends str(value) (asStr) or repr(value); 0, or -1 with the Python error cleared. */
int KelPy_AppendStr(ZNDStr *out, PyObject *value, int asStr);
/* The start of a getattro that adds names to the generic look-up: the
   name as UTF-8 when that look-up raised AttributeError (cleared); else
   NULL with *found its result (null with its error). */
const char *KelPy_NameAfterGenericAttr(PyObject *self, PyObject *name, PyObject **found);
int KelPy_IsIdentifier(const char *text, int qualified);
/* Whether a name has the form of Python's own: "__x__". */
int KelPy_IsSpecialName(const char *name);
PyObject *KelPy_GetGlobals(void);
const char *KelPy_ModulePrefix(const char *name);
PyObject *KelPy_ConstructorNames(Class cls);
/* Debugging texts in a per-thread buffer, valid until the thread's next call. */
const char *KelPy_DebugDescription(PyObject *value);
const char *KelPy_DebugDescriptionOfId(id object);
void KelPy_WrapIndented(const char *text, ZNDStr *out);
int KelPy_VersionCode(void);

/* ---- Value conversions (KelPyConvert*.mm) ---- */

/* The KelPy language table (null before it is created). */
extern ZNLang *KelPy_Lang;
void KelPy_CreateLanguageTable(void);
void KelPy_RegisterConverters(void);
PyObject *KelPy_ValueFromId(id object, ZNDStr *err);
PyObject *KelPy_ValueFromIdOrError(id object);
PyObject *KelPy_ValueFromIdOrRaise(id object);
id KelPy_IdFromValue(PyObject *value, ZNDStr *err);
id KelPy_IdFromValueOrError(PyObject *value);
id KelPy_IdFromValueOrRaise(PyObject *value);
id KelPy_IdFromValueAuto(PyObject *value, ZNDStr *err);
PyObject *KelPy_RawValueFromId(id object, ZNDStr *err);
PyObject *KelPy_RawValueFromIdOrError(id object);
PyObject *KelPy_PlainValueFromId(id object, ZNDStr *err, int depth);
PyObject *KelPy_DeepValueFromId(id object, ZNDStr *err);
PyObject *KelPy_ShallowValueFromId(id object, ZNDStr *err);
PyObject *KelPy_ShallowValueFromIdOrError(id object);
id KelPy_PlainIdFromValue(PyObject *value, ZNDStr *err, int depth);
id KelPy_DeepIdFromValue(PyObject *value, ZNDStr *err);
id KelPy_WrapFallback(PyObject *value, ZNDStr *err);
void KelPy_RegisterBoundClass(Class cls, PyObject *pythonClass);
void KelPy_DumpConverters(void);

/* ---- Instance and extra variables (KelPyIvar*.mm) ---- */

/*
 * Called for each instance variable (never for the class levels): 0, or 1
 * with a message appended to `err` (the enumeration raises KelPyError with
 * it), or -1 with a Python error set.  Ends the enumeration when nonzero.
 */
typedef int (*KelPyIvarCallback)(ZNDStr *err, PyObject *container, id object, int index, Ivar ivar);
PyObject *KelPyIvar_Get(id object, PyObject *name, int raw, int extra);
int KelPyIvar_Set(id object, PyObject *name, PyObject *value, int extra);
PyObject *KelPyIvar_Enumerate(id object, PyObject *container, KelPyIvarCallback callback);
PyObject *KelPyIvarObject_New(PyObject *owner, int extra);
extern PyTypeObject KelPyIvarObject_Type;
/* Readies the view type; 0, or -1 with a Python error set. */
int KelPyIvarObject_Ready(void);

/* ---- Errors (KelPyErrors.mm) ---- */

/* Sets `type` (none: nothing) with the texts joined; the list ends with a null. */
void KelPy_SetError(PyObject *type, const char *text, ...);
void KelPy_SetErrorf(PyObject *type, const char *format, ...);
/* Logs "WARNING[KelPy]: " and the text. */
void KelPy_LogWarning(const char *format, ...);
/* Prints the pending error's type, value and traceback; leaves it pending. */
void KelPy_PrintPendingError(void);
/* Takes the pending error: the NSException that entered Python as
   KelPyException, else a new ZNPythonException (autoreleased). */
id KelPy_ExceptionFromError(void);
ZN_NORETURN void KelPy_RaiseFromError(void);
/* Makes the exception the pending Python error (a ZNPythonException gives
   back its own type, value and traceback). */
void KelPy_ErrorFromException(id exception);
/* Appends "name: reason" of an exception (its class name when it has
   neither, or when asking raises). */
void KelPy_AppendExceptionText(ZNDStr *out, id exception);
/* Appends Python's report of the pending error and clears it; SystemExit
   ends the process. */
void KelPy_FormatError(ZNDStr *out, const char *fileName);

/* ---- Sends (KelPySend.mm) ---- */

/* Nesting of traced sends and forwarded calls, for the indentation of
   trace lines (two blanks a level). */
extern int KelPy_CallDepth;

void KelPy_LoadSelectorMap(void);
/* Writes the selector name of a Python name; count is the argument count
   plus 2, or -1.  0, or -1 when the name is too long. */
int KelPy_MapSelectorName(id receiver, Class cls, const char *name, ZNDStr *out, int count);
/* The selector (registered), or 0 with a KelPy error pending. */
SEL KelPy_SelectorForName(PyObject *object, const char *name, int argCount);
/* Sends the tuple's items from `first` on; the result, or null with `err`,
   *outException (retained: KelPy_RaiseSendFailure releases it) or a
   Python error set. */
PyObject *KelPy_SendMessage(id receiver, Class cls, SEL sel, int index, PyObject *args,
                            Py_ssize_t first, ZNDStr *err, id *outException, int raw);
/* KelPy_SendMessage of n items. */
PyObject *KelPy_SendItems(id receiver, Class cls, SEL sel, int index, PyObject *const *items,
                          Py_ssize_t n, ZNDStr *err, id *outException, int raw);
/* Raises what a failed send left, releasing its exception (always null). */
PyObject *KelPy_RaiseSendFailure(ZNDStr *err, id exception);
/* The msg_send entries of the wrappers (counts checked by the caller). */
PyObject *KelPy_SendEntry(PyObject *self, PyObject *args, const char *entry);

/* ---- Method objects (KelPyMethod.mm) ---- */

extern PyTypeObject KelPyMethod_Type;
int KelPyMethod_Ready(void);
/* A bound message object (new reference), or null with a Python error. */
PyObject *KelPyMethod_New(PyObject *target, Class cls, const char *name, int index);
/* KelPyMethod_New for an attribute name (a str). */
PyObject *KelPyMethod_NewNamed(PyObject *target, Class cls, PyObject *name, int index);
/* The same with the name's UTF-8 text, valid while the name lives, for a
   caller that has entered the bridge on this thread (KelPy_EnterThread). */
PyObject *KelPyMethod_NewNamedText(PyObject *target, Class cls, PyObject *name, const char *text,
                                   int index);
/* The method object of target.name that Python let go of last, made
   anew (a new reference), or null when none is kept: a plain message of a
   wrapper, called on the thread that calls it. */
PyObject *KelPyMethod_Revive(PyObject *target, PyObject *name);
/* The selector for `argCount` arguments (-1: unknown), or 0. */
SEL KelPyMethod_Selector(PyObject *method, int argCount);
/* Whether the value is a method object with a selector (into *out). */
bool KelPyMethod_SelectorOf(PyObject *value, SEL *out);
/* KelPy.Method(target, name[, class[, index]]). */
PyObject *KelPy_MethodFunction(PyObject *self, PyObject *args);

/* ---- Interpreter class (ZNKelPyInterp*.mm) ---- */

/* Registers the language class (the module's start-up). */
void KelPy_InitInterpClass(void);

/* ---- Helper objects and class objects (KelPyHelpers.mm, KelPyConfig.mm, KelPyClassObject.mm) ---- */

/* The module's helper object of that name (a new reference), or NULL with a Python error. */
PyObject *KelPy_NewHelper(const char *name);
/* The Config helper; the options are read from the user defaults first. */
PyObject *KelPy_InitConfig(void);
/* The class wrapper's call and its method table (before the type is readied). */
void KelPyClassObject_FillSlots(PyTypeObject *type);
/*
 * Adds the instance variables the Python class's documentation declares to
 * `cls`, not yet registered: 1 on error (the message in `err`), 4 when it
 * declares none, else the result of ZNParse_IvarDecls.
 */
int KelPy_DocIvars(PyObject *pythonClass, Class cls, Class superclass, ZNDStr *err);

/* ---- Class autoload (KelPyAutoload.mm) ---- */

/* The core's autoload hook: KelPy.load_class with a one-identifier name. */
Class KelPy_LoadClass(const char *name);
/* KelPy.load_class(name): imports the module of that name. */
PyObject *KelPy_LoadClassFunction(PyObject *self, PyObject *args);
/* Adds KelPy_LoadClass to the core's autoload chain, once. */
void KelPy_InitAutoload(void);

/* ---- The GIL around a sent method (KelPySendTurn.mm) ---- */

/* The language table's invoke bracket: the GIL given up while the method
   runs; the end waits for the sending threads' turn before the GIL. */
void *KelPy_InvokeBegin(void);
void KelPy_InvokeEnd(void *word);
/* The GIL given up while a thread waits for the core's method lock. */
void *KelPy_LockWaitBegin(void);
void KelPy_LockWaitEnd(void *word);

/* ---- C pointers and C types (KelPyCPointer.mm, KelPyType*.mm) ---- */

extern PyTypeObject KelPyCPointer_Type;
int KelPyCPointer_Ready(void);
int KelPyCPointer_Check(PyObject *value);
const char *KelPyCPointer_TypeText(PyObject *pointer);
void *KelPyCPointer_Address(PyObject *pointer);
int KelPyCPointer_Count(PyObject *pointer);
int KelPyCPointer_Flags(PyObject *pointer);
/* Pointer store of a C pointer: 0 with its address and type, 2 for other values. */
int KelPyCPointer_StoreAddress(PyObject *value, void **pointer, const char **valueType);
int KelPyTypeObject_Check(PyObject *value);
/* A type object of an encoding the runtime gave (not checked); text may be null. */
PyObject *KelPyTypeObject_Make(const char *text, const char *encoding, size_t encodingLength);
/* A type object's C text (made on first use; null with a Python error) and encoding. */
const char *KelPyTypeObject_CText(PyObject *type);
const char *KelPyTypeObject_Encoding(PyObject *type);
/* 0 with the encoding of the C type text appended, or 1 with the parser's message. */
int KelPy_ParseCType(const char *text, ZNDStr *out);
/* The index of the named member of a structure or union encoding, or -1 with the reason. */
int KelPy_StructIndex(const char *encoding, const char *member, ZNDStr *err);
/* A method's types (a tuple of type objects) and o.__iv__.__types__ (a dict). */
PyObject *KelPy_MethodTypes(const char *signature);
PyObject *KelPy_IvarTypes(id object);
/* Module functions. */
PyObject *KelPy_CPointerFunction(PyObject *self, PyObject *args);
PyObject *KelPy_TypeEncode(PyObject *self, PyObject *args);
PyObject *KelPy_TypeDecode(PyObject *self, PyObject *args);
PyObject *KelPy_StructIndexFunction(PyObject *self, PyObject *args);
PyObject *KelPy_Unparse(PyObject *self, PyObject *args, PyObject *keywords);

/* ---- Bound classes and Python methods (KelPyBind.mm, KelPyDispatch.mm, KelPyPatches.mm) ---- */

/* Fills the language table's method slots, the dispatch and the autoload hook. */
void KelPy_InitMethodSupport(void);
/* The wrappers' category(methods [, name [, protocols]]) and extend(methods). */
PyObject *KelPy_AddMethodsEntry(PyObject *self, PyObject *args, const char *entry);
/* The metaclass the module offers as BoundType (a new type). */
PyObject *KelPy_NewBoundType(void);
/* The class record of a Python class, made (and an automatic subclass
   bound) on first use; null with the message in `err`. */
ZNClassInfo *KelPy_PythonClassInfo(PyObject *pythonClass, ZNDStr *err);
/* Called when an instance of a bound class is paired: its object is
   released when the instance goes. */
void KelPy_WatchInstance(PyObject *instance);

/* ---- C data helpers and declarations (KelPyCFunHelpers.mm, KelPyDeclare.mm) ---- */

PyObject *KelPyCFun_New(void);
PyObject *KelPyCGlob_New(void);
PyObject *KelPy_cdefine(PyObject *self, PyObject *args, PyObject *keywords);
PyObject *KelPy_cinclude(PyObject *self, PyObject *args, PyObject *keywords);
PyObject *KelPy_cimp(PyObject *self, PyObject *args);
/* The C-function datum of a method object's implementation (argCount -1: unknown). */
PyObject *KelPyMethod_MakeCFunDatum(PyObject *method, int argCount);

ZN_END_DECLS

#ifdef __cplusplus
/*
 * An autorelease pool for the temporaries of one call from Python, which
 * would otherwise gather in the thread's lasting pool until the thread
 * ends.  A -release that raises while it empties is reported as a warning.
 */
class KelPyLocalPool {
  public:
    KelPyLocalPool();
    ~KelPyLocalPool();
    KelPyLocalPool(const KelPyLocalPool &) = delete;
    KelPyLocalPool &operator=(const KelPyLocalPool &) = delete;

  private:
    id pool_;
};
#endif

#endif
