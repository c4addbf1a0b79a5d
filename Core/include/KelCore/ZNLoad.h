/*
 * Loading dynamic libraries by name, and class autoload: a class that does
 * not exist yet is asked of a chain of loaders (one per bridge) whenever a
 * lookup by name fails.
 *
 * The runtime asks the chain from objc_getClass (and so from
 * objc_allocateClassPair).  objc_lookUpClass, NSClassFromString and
 * -[NSBundle classNamed:] never autoload, so classes named in archives,
 * nibs and Foundation lookups must be loaded first.
 */
#ifndef KELCORE_ZNLOAD_H
#define KELCORE_ZNLOAD_H

#include <KelCore/ZNDStr.h>

#include <objc/runtime.h>

ZN_BEGIN_DECLS

/*
 * Loads each library of the null-terminated array in order (dlopen, global
 * symbols).  At the first failure appends "LoadLibrary(\"name\") error "
 * and the loader's message, and returns 1 without trying the rest (those
 * already loaded stay); 0 when all loaded.
 */
ZN_EXPORT int ZNDll_Load(const char *const *names, ZNDStr *err);

/*
 * The class of that name: the runtime's (without autoload), else the first
 * non-nil answer of the loaders, newest first.  Nil for a name that is not
 * a valid class name, even when a class has it, and for a name whose
 * autoload is already running on this thread.
 */
ZN_EXPORT Class ZNClass_Load(const char *name);

/* A loader: the class it produced for the name, or Nil. */
typedef Class (*ZNAutoloadFunction)(const char *name);
/* Puts a loader at the front of the chain. */
ZN_EXPORT void ZNClass_AddAutoloadHandler(ZNAutoloadFunction function);
/* Unlinks the first record of that loader; YES when there was one. */
ZN_EXPORT BOOL ZNClass_RemoveAutoloadHandler(ZNAutoloadFunction function);
/* Installs (YES) or removes (NO) the runtime's unknown-class handler; returns the previous setting. */
ZN_EXPORT BOOL ZNClass_SetAutoload(BOOL on);
ZN_EXPORT BOOL ZNClass_GetAutoload(void);
/* Turns autoloading on the first time; later calls do nothing.  KelCore_Init calls it. */
ZN_EXPORT void ZNClass_InitAutoload(void);

ZN_END_DECLS

#endif
