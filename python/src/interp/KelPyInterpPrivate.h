/*
 * Shared by the units of the interpreter class, its streams and its value
 * class.
 */
#ifndef KELPY_KELPYINTERPPRIVATE_H
#define KELPY_KELPYINTERPPRIVATE_H

#include "interp/KelPyPrivate.h"
#include "objects/KelPyObjects.h"

#ifdef __cplusplus
/*
 * Holds the GIL for an entry from Objective-C; release() gives it back
 * early, before anything is raised.
 */
class KelPyGILGuard {
  public:
    KelPyGILGuard() : state_(PyGILState_Ensure()), held_(true) {}
    ~KelPyGILGuard() { release(); }
    void release() {
        if (held_)
            PyGILState_Release(state_);
        held_ = false;
    }
    KelPyGILGuard(const KelPyGILGuard &) = delete;
    KelPyGILGuard &operator=(const KelPyGILGuard &) = delete;

  private:
    PyGILState_STATE state_;
    bool held_;
};
#endif

#ifdef __cplusplus
/* Raises the pending Python error (cleared) as an exception of that name
   with Python's report as its reason, the GIL given back first; SystemExit
   ends the process as Python does. */
[[noreturn]] void KelPyInterp_RaisePending(KelPyGILGuard &gil, id name);
/* Raises the pending Python error (cleared) as the exception it stands for
   (ZNPythonException, or the NSException that entered Python), the GIL
   given back first; SystemExit ends the process as Python does. */
[[noreturn]] void KelPyInterp_RaisePythonError(KelPyGILGuard &gil);
#endif

ZN_BEGIN_DECLS
/* Whether a module argument means __main__: none, None, or the wrapper of nil. */
static inline int KelPyInterp_IsDefaultModule(PyObject *module) {
    return !module || module == Py_None || (KelPyObject_Check(module) && !KelPyObject_Id(module));
}
/* New stream objects on an interactor (not retained). */
PyObject *KelPyWriter_New(id interactor);
__attribute__((visibility("default"))) PyObject *KelPyReader_new(id interactor);
/* Whether a writer wrote something that did not end with a line break. */
int KelPyWriter_NeedsLineBreak(PyObject *writer);
/* Readies the two stream types; 0, or -1 with a Python error set. */
int KelPyStreams_Ready(void);
/* Appends the report of the pending Python error (cleared) in Python's own
   printed form. */
void KelPyInterp_FormatPendingError(ZNDStr *out);
ZN_END_DECLS

#endif
