/*
 * The exported C interface of the Python bridge.
 *
 * The bridge is one library linked twice: as the Python extension module
 * KelPy (loaded by python3, which holds the runtime) and as the framework
 * executable libKelPy.so (loaded by name, or linked by a host that embeds
 * Python).
 */
#ifndef KELPY_KELPY_H
#define KELPY_KELPY_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#define KELPY_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* The init function of module KelPy (single-phase). */
PyMODINIT_FUNC PyInit_KelPy(void);
/* Readies the bridge's static types and prepares the runtime
   (+[ZNPyRuntime pyRuntime]); 0, or -1 with a Python error set when
   Python runs. */
KELPY_EXPORT int KelPy_WinInit0(void);
KELPY_EXPORT const char *KelPy_VersionName(void); /* "5.1r2" */
KELPY_EXPORT const char *KelPy_BuildDate(void);   /* "Sep 10 1998" */
KELPY_EXPORT void KelPyErr_Clear(void);
/* The globals of the running Python code, else those of __main__ (new reference). */
KELPY_EXPORT PyObject *KelPy_GetGlobals(void);

KELPY_EXPORT extern const double KelPyVersionNumber; /* 51.2 */
KELPY_EXPORT extern const char KelPyVersionString[];
/* The name of every NSException made from a Python error (an NSString). */
KELPY_EXPORT extern id const ZNPythonException;

#ifdef __cplusplus
}
#endif

#endif
