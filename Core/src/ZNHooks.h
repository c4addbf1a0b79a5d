/*
 * Hooks: the places where the core reaches units that are not all built
 * yet.  Each hook has the least behaviour here; the unit that provides the
 * real behaviour fills it in.
 */
#ifndef KELCORE_ZNHOOKS_H
#define KELCORE_ZNHOOKS_H

#include <KelCore/ZNDStr.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ZNLang;
typedef void (*ZNLangWarningHandler)(const char *format, va_list args);

/*
 * Registers a C global (an option variable, NSArgc, NSArgv) with the
 * C-function registry.  Least behaviour: accepts and remembers nothing.
 */
int ZNHook_RegisterCGlobal(const char *name, const char *type, void *address, ZNDStr *err);

/*
 * Finds a path relative to the library root ("Frameworks/KelTcl.framework");
 * returns a heap copy of the absolute path, or null.  Least behaviour: the
 * library root is the folder that holds the core's own Frameworks folder.
 */
char *ZNHook_LibraryPath(const char *relativePath);

/* Loads the .cfun files still pending.  Least behaviour: nothing is pending. */
void ZNHook_LoadPendingCFunFiles(void);

/* Name and warning handler of a language table.  Least behaviour: unknown. */
const char *ZNHook_LangName(struct ZNLang *lang);
ZNLangWarningHandler ZNHook_LangWarningHandler(struct ZNLang *lang);

#ifdef __cplusplus
}
#endif

#endif
