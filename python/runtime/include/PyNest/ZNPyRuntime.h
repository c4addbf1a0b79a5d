/*
 * PyNest: prepares the Python runtime before the system starts it, and
 * hands it the bridge's built-in modules.  A Python that is already
 * running (an import of the module from python3) is left alone.
 */
#ifndef PYNEST_ZNPYRUNTIME_H
#define PYNEST_ZNPYRUNTIME_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#define PYNEST_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The configuration +pyRuntime prepared (an isolated-from-the-command-line
 * PyConfig: no argument parsing, no signal handlers, so that the host
 * keeps its own SIGINT), or NULL while none is prepared.
 */
PYNEST_EXPORT PyConfig *ZNPyRuntime_Config(void);
/*
 * Starts Python from the prepared configuration unless it is running
 * already: 0, or -1 with the reason appended to *err (a static text).
 * The calling thread holds the GIL afterwards when it started Python.
 */
PYNEST_EXPORT int ZNPyRuntime_Start(const char **err);

#ifdef __cplusplus
}
#endif

#ifdef __OBJC__
#import <Foundation/NSObject.h>

@interface ZNPyRuntime : NSObject
/*
 * When Python is not running: enters each row of -pyInitTab (once per
 * process) with PyImport_AppendInittab and prepares the configuration;
 * else does nothing.  Returns the class.
 */
+ (id)pyRuntime;
@end

/* Supplied by the bridge: its table of built-in modules, terminated by a
   row with a null name. */
@interface ZNPyRuntime (KelPyPrivate)
- (struct _inittab *)pyInitTab;
@end
#endif

#endif
