/*
 * ZNKelPyInterp: the Python language's interpreter class for the core.
 * There is one Python interpreter per process; the core loads the bridge
 * by the language name "Py" and asks this class for its default.
 */
#ifndef KELPY_ZNKELPYINTERP_H
#define KELPY_ZNKELPYINTERP_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#import <KelCore/ZNInterp.h>

@class ZNNamespace;

@interface ZNKelPyInterp : ZNInterp {
    unsigned int _flags;
    void *_reserved;
}
+ (id)defaultInterp;
+ (void)setDefaultInterp:(id)interp;
+ (NSString *)languageVersionName;
@end

@interface ZNKelPyInterp (Evaluation)

/* Evaluation: results are ZNPyObject values. */
- (id)evalString:(NSString *)source inModule:(id)module interactor:(id)interactor;
/* The string form of the result (empty for None) or the error report, in
   a buffer valid until the next call; *code 0 or 1. */
- (const char *)evalCString:(const char *)text
                  errorCode:(int *)code
                   filename:(const char *)filename
                 interactor:(id)interactor;

/* The Python level: new references, or NULL with the Python error pending. */
- (PyObject *)pyCompileCString:(const char *)text single:(BOOL)single filename:(const char *)name;
- (PyObject *)pyEvalCode:(PyObject *)code
                filename:(const char *)filename
              inPyModule:(PyObject *)module
                  locals:(PyObject *)locals
              interactor:(id)interactor;
- (PyObject *)pyEvalCString:(const char *)text
                     single:(BOOL)single
                   filename:(const char *)filename
                 inPyModule:(PyObject *)module
                     locals:(PyObject *)locals
                 interactor:(id)interactor;
/* 0, or 1 with the Python error pending. */
- (int)pyEvalFile:(const char *)path;
@end

@interface ZNKelPyInterp (Variables)
- (PyObject *)pyGetModuleName:(const char *)name;
- (PyObject *)pyGetVariable:(const char *)name inPyModule:(PyObject *)module;
- (BOOL)pySetVariable:(const char *)name inPyModule:(PyObject *)module toPyValue:(PyObject *)value;

- (id)getModuleName:(NSString *)name;
- (id)getVariable:(NSString *)name inModule:(id)module;
- (void)setVariable:(NSString *)name inModule:(id)module toValue:(id)value;
- (id)_getPyModuleForNamespace:(id)ns;
@end

ZN_BEGIN_DECLS
/* Whether typed text is a complete input for the interactor. */
__attribute__((visibility("default"))) int KelPy_IsExpressionComplete(const char *text);
ZN_END_DECLS

#endif
