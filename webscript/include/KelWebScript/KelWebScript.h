/*
 * KelWebScript's C interface: start-up, the warning printer, the class
 * autoload hook, the shell entry and the scanners of mixed WebScript source.
 */
#ifndef KELWEBSCRIPT_KELWEBSCRIPT_H
#define KELWEBSCRIPT_KELWEBSCRIPT_H

#include <KelCore/ZNDefs.h>
#include <objc/objc.h>
#include <stdarg.h>

ZN_BEGIN_DECLS

ZN_EXPORT const char *KelWebScript_VersionName(void);
ZN_EXPORT const char *KelWebScript_BuildDate(void);

/* KelWebScript_ErrorInit, then KelWebScript_ClassInit. */
ZN_EXPORT void KelWebScript_Init(void);
/* Once: the warning printer becomes the Objective-C language table's handler. */
ZN_EXPORT void KelWebScript_ErrorInit(void);
/* Once: KelWebScript_LoadClass joins the core's class autoload chain. */
ZN_EXPORT void KelWebScript_ClassInit(void);
/* The class a WebScript file of that name in a library directory defines, or Nil. */
ZN_EXPORT Class KelWebScript_LoadClass(const char *name);
/* Printed to the default interpreter's interactor when it has one, else logged. */
ZN_EXPORT void KelWebScript_Warning(const char *format, va_list args);
/* Without arguments the interactive loop; else evaluates each argument that
   does not begin with "-" as a file.  Returns 0. */
ZN_EXPORT int KelWebScript_Main(int argc, const char **argv);

/*
 * Scanners over zero-terminated UTF-8 text; a result at the terminating
 * zero stands for the end of the text.  "//" and "/" "*" comments and
 * backslash escapes are recognised everywhere, also inside quotes.
 */
/* The first character that is neither a blank nor inside a comment. */
ZN_EXPORT const char *KelWebScript_SkipBlanks(const char *text);
/* The first `token` outside comments and double-quoted strings, or the end. */
ZN_EXPORT const char *KelWebScript_FindToken(const char *text, const char *token);
/* The character `close` (zero: the end), counting open brackets, quotes and
   definition blocks in *depth when `nest` is set; stops at the end. */
ZN_EXPORT const char *KelWebScript_ScanToClose(const char *text, char close, int *depth, BOOL nest);

ZN_END_DECLS

#endif
