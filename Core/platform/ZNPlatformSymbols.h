/*
 * Symbols of the objects loaded in the process: the loader-level half of
 * the C-function registry.  A module name is matched against the loaded
 * objects only; nothing is loaded here.
 */
#ifndef KELCORE_ZNPLATFORMSYMBOLS_H
#define KELCORE_ZNPLATFORMSYMBOLS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Calls function(base address, file path, data) for every loaded object,
 * in address order, until it returns nonzero; returns that value.  The
 * program itself is reported under its executable's path.
 */
typedef int (*ZNPlatObjectFunction)(uintptr_t base, const char *path, void *data);
int ZNPlat_EnumerateObjects(ZNPlatObjectFunction function, void *data);

/*
 * The path of the loaded object that a module name stands for: one whose
 * file name, up to its first ".so", is the name or "lib" and the name
 * (a few framework names map to their GNUstep libraries).  Null when no
 * such object is loaded.  The text lives until the object is unloaded.
 */
const char *ZNPlat_ModulePath(const char *module);

/*
 * The address of symbol in one loaded object (path as reported above; null
 * for the global scope).  Null when it is not there, with the loader's
 * message (or "0") copied into error.
 */
void *ZNPlat_SymbolIn(const char *path, const char *symbol, char *error, size_t errorSize);

/* The first loaded object, in address order, that defines symbol; its address or null. */
void *ZNPlat_SymbolInAnyObject(const char *symbol);

#ifdef __cplusplus
}
#endif

#endif
