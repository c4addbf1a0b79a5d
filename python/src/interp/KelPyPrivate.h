/*
 * The interpreter folder's declarations (module, threads, options,
 * errors, utilities, the interpreter class) and what every unit of the
 * Python bridge shares: the wrapper record, the type records and these
 * conventions.  Each other folder declares its own functions beside them.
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
 * Called on every entry from Python.  The thread's first entry, and any
 * while no pool is current, makes its core record and, unless a pool of
 * its host's is current, a lasting autorelease pool, kept in a per-thread
 * slot and released when the thread ends.  While a pool is current (the
 * host's, the lasting one or one the script made), an entry reads only
 * the word that holds it: where that word lies is known from the thread's
 * first entry to its end.
 */
extern __thread void *const *KelPy_ThreadPoolWord;
void KelPy_EnterThreadSlowly(void);
static inline void KelPy_EnterThread(void) {
    void *const *word = KelPy_ThreadPoolWord;
    if (__builtin_expect(!word || !*word, 0))
        KelPy_EnterThreadSlowly();
}
/* Makes the bridge hear of the calling thread's end (KelPy_EnterThread does). */
void KelPy_WatchThreadEnd(void);
/* Whether the thread of the record has its lasting pool. */
int KelPy_HasLastingPool(ZNThreadState *record);
/* The lasting pools not yet released (for tests). */
long KelPy_LastingPoolCount(void);
/* Whether Python has been finalised (Py_AtExit); Python references
   released after that are dropped untouched. */
int KelPy_PythonFinalized(void);
/* Py_DECREF unless Python is gone or ends on another thread; takes the
   GIL when the calling thread does not hold it (unless the thread ends). */
void KelPy_DecRefFromObjC(PyObject *object);
/* The same from a thread that may hold a lock of the core: without the
   GIL, the reference goes later, on Python's main thread. */
void KelPy_DecRefLater(PyObject *object);
/* Has Python tell the bridge, from its first step of finalization, that it
   ends (an atexit callback); -1 with a Python error when it cannot. */
int KelPy_WatchPythonEnd(void);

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

/* ---- Foundation wrappers (KelPyFoundation.mm, KelPyArray.mm, KelPyString.mm,
   KelPyDictionary.mm, KelPyNumber.mm) ---- */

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

/* ---- Instance and extra variables (KelPyIvar*.mm) ---- */

/*
 * Called for each instance variable (never for the class levels): 0, or 1
 * with a message appended to `err` (the enumeration raises KelPyError with
 * it), or -1 with a Python error set.  Ends the enumeration when nonzero.
 */
typedef int (*KelPyIvarCallback)(ZNDStr *err, PyObject *container, id object, int index, Ivar ivar);
extern PyTypeObject KelPyIvarObject_Type;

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

/* ---- Method objects (KelPyMethod.mm) ---- */

extern PyTypeObject KelPyMethod_Type;

/* ---- Interpreter class (ZNKelPyInterp*.mm) ---- */

/* Registers the language class (the module's start-up). */
void KelPy_InitInterpClass(void);

/* ---- Helper objects and class objects (KelPyHelpers.mm, KelPyConfig.mm, KelPyClassObject.mm) ---- */

/* The module's helper object of that name (a new reference), or NULL with a Python error. */
PyObject *KelPy_NewHelper(const char *name);
/* The Config helper; the options are read from the user defaults first. */
PyObject *KelPy_InitConfig(void);

/* ---- The GIL around a sent method (KelPySendTurn.mm) ---- */

/* The language table's invoke bracket: the GIL given up while the method
   runs; the end waits for the sending threads' turn before the GIL. */
void *KelPy_InvokeBegin(void);
void KelPy_InvokeEnd(void *word);
/* The thread state a send of this thread gave up with the GIL, while its
   method runs without it, else null.  A Python method that method calls
   takes the GIL back with it and gives it up again, the state set back. */
extern __thread PyThreadState *KelPy_SendGaveUp;
/* The GIL given up while a thread waits for the core's method lock. */
void *KelPy_LockWaitBegin(void);
void KelPy_LockWaitEnd(void *word);

/* ---- C pointers and C types (KelPyCPointer.mm, KelPyType*.mm) ---- */

extern PyTypeObject KelPyCPointer_Type;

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
