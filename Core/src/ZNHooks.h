/*
 * Hooks: the places where the core reaches units that are not all built
 * yet.  Each hook has the least behaviour here; the unit that provides the
 * real behaviour fills it in.
 */
#ifndef KELCORE_ZNHOOKS_H
#define KELCORE_ZNHOOKS_H

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNLang.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ZNMethodRecord;

/* Registers a C global (an option variable, NSArgc, NSArgv) with the C-function registry. */
int ZNHook_RegisterCGlobal(const char *name, const char *type, void *address, ZNDStr *err);

/*
 * Finds a path relative to the library root ("Frameworks/KelTcl.framework");
 * returns a heap copy of the absolute path, or null.
 */
char *ZNHook_LibraryPath(const char *relativePath);

/* Loads the .cfun files still pending. */
void ZNHook_LoadPendingCFunFiles(void);

/*
 * Reads a table file (path, reading-mode flags, a callback per value,
 * error string or null); 0 or 1.
 */
typedef int (*ZNHookTableFunction)(const char *key, const char *word, const char *third,
                                   ZNDStr *err);
int ZNHook_ReadTableFile(const char *path, int flags, ZNHookTableFunction function, ZNDStr *err);

/* Name and warning handler of a language table.  Least behaviour: unknown. */
const char *ZNHook_LangName(struct ZNLang *lang);
ZNLangWarningHandler ZNHook_LangWarningHandler(struct ZNLang *lang);

/*
 * Appends the C declaration text of one type encoding, naming the types
 * registered with the language; 0, or 1 with a message.
 */
int ZNHook_TypeToCText(struct ZNLang *lang, const char *encoding, ZNDStr *out);

/* Parses C type or parameter text into an encoding appended to `out`; 0, or 1 with the message. */
int ZNHook_CDeclParseParams(struct ZNLang *lang, const char *text, ZNDStr *out);

/*
 * Parses the C type text of an instance variable into an encoding appended
 * to `out`; 0, or 1 with the message in `out`.  A typedef name or a type
 * encoding is accepted as it is.
 */
int ZNHook_ParseIvarType(struct ZNLang *lang, const char *text, ZNDStr *out);

/*
 * The implementation the runtime entry of a method record holds once the
 * record has a body, the record's class being `depth` superclass links
 * deep; null when there is none.  Least behaviour: the language's
 * trampoline for that depth.  Exported for the tests of the registry.
 */
ZN_EXPORT IMP ZNHook_ImplementationForRecord(struct ZNMethodRecord *record, struct ZNLang *lang, int depth);

/* Number of method lists of a class.  Least behaviour: one. */
int ZNHook_MethodListCount(Class cls);

/*
 * Disposes of the private per-object class (name beginning with '@') of an
 * object being freed: its methods and method lists go, the class leaves
 * the class table and is marked dead (never freed).
 */
void ZNHook_DisposePerObjectClass(Class cls);

/* The built-in "ObjC" language table when ZNLang_Find does not know it yet. */
struct ZNLang *ZNHook_ObjCLang(void);

/*
 * Enters an object in the process's receptionist under a key (NSString).
 * Least behaviour: raises NSGenericException, there is no receptionist.
 */
void ZNHook_VendObject(id object, id key);

#ifdef __cplusplus
}
#endif

#endif
