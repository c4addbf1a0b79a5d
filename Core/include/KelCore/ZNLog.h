/*
 * Output, warnings and errors.
 *
 * Formats are Foundation formats (%@ takes an object).  Never pass text
 * that comes from outside as a format: use "%s" with the text instead.
 */
#ifndef KELCORE_ZNLOG_H
#define KELCORE_ZNLOG_H

#include <stdarg.h>
#include <KelCore/ZNDStr.h>

ZN_BEGIN_DECLS

struct ZNLang;

typedef void (*ZNLogFunctionType)(const char *format, ...);

/* Error reports that must reach the user go through this; a host may replace it. */
ZN_EXPORT extern ZNLogFunctionType ZNLogFunction;

/* The initial ZNLogFunction: logs the message inside its own autorelease pool. */
ZN_EXPORT void ZNLog_Default(const char *format, ...);
ZN_EXPORT void ZNLog(const char *format, ...);
/* Traces of expert level 6 and of the send trace option. */
ZN_EXPORT void ZNTraceLog(const char *format, ...);
/* Debug traces: does nothing. */
ZN_EXPORT void ZNDebugLog(const char *format, ...);
/* Logs "WARNING: " followed by the formatted message. */
ZN_EXPORT void ZNWarning(const char *format, ...);
/*
 * A warning of a language bridge: the table's warning handler when it has
 * one, else "<name> WARNING: <message>" ("!!!" for a null table).
 */
ZN_EXPORT void ZNLang_Warning(struct ZNLang *lang, const char *format, ...);
/* Logs the message and aborts: only for corrupt or unbuildable core tables. */
ZN_EXPORT ZN_NORETURN void ZNPanic(const char *format, ...);

/*
 * Raises an NSException named `name` with the formatted reason.  The error
 * string is cleared first (arguments taken from it are read before), so the
 * caller's string is empty when the exception unwinds past it.
 */
ZN_EXPORT ZN_NORETURN void ZNRaise(id name, ZNDStr *err, id format, ...);

/*
 * A console prompt with up to three choices; returns 1, 0 or -1 for the
 * first, second and third key.  A newline key also takes a carriage return;
 * the key '*' takes any answer.
 */
ZN_EXPORT int ZNAsk(const char *title, const char *format, char key1, const char *label1, char key2,
                    const char *label2, char key3, const char *label3, ...);

/* Reports a failed internal check; execution goes on. */
ZN_EXPORT void ZNAssertFailed(const char *file, int line);

#define ZN_ASSERT_FORMAT "[KelSys-5.1r2 Sep 10 1998]:%s:%d: Assertion failed"
#define ZNAssert(cond) ((cond) ? (void)0 : ZNAssertFailed(__FILE__, __LINE__))

ZN_END_DECLS

#endif
