/*
 * The send trace (the Trace option): a line before each send a bridge
 * makes and one with its result.  The core lays the lines out; a bridge
 * gives its words for the receiver and class, a callback that writes one
 * of its language's values, and where the lines go.
 *
 * A send line:   <marks><open><head><selector>[ <value>]...<close>
 * A result line: <marks>--> [ERROR] (code) <text>   with a code shown
 *                <marks>--> [ERROR]: <text>         without one
 * ("[ERROR]" only for a failure).
 */
#ifndef KELCORE_ZNSENDTRACE_H
#define KELCORE_ZNSENDTRACE_H

#include <KelCore/ZNDefs.h>
#include <KelCore/ZNDStr.h>

ZN_BEGIN_DECLS

/* Appends the language's text of `value` to `line`. */
typedef void (*ZNTraceValueFunc)(ZNDStr *line, void *value, void *context);
/* Writes a finished line. */
typedef void (*ZNTraceEmitFunc)(const char *text, int length, void *context);

typedef struct ZNTraceLayout {
    char mark;            /* shows the nesting */
    int marksPerLevel;    /* marks for each level */
    const char *open;     /* after the marks */
    const char *close;    /* after the last value of a send line */
    ZNTraceEmitFunc emit; /* null: to standard output, flushed */
} ZNTraceLayout;

/*
 * Writes the line of a send at nesting `level`: `head` (the bridge's
 * words for the receiver and class), the selector's name and the `count`
 * values, each after a blank as `value` writes it.
 */
ZN_EXPORT void ZNSend_TraceSend(const ZNTraceLayout *layout, int level, const char *head,
                                const char *selector, int count, void *const *values,
                                ZNTraceValueFunc value, void *context);

/*
 * Writes the line of a send's result at nesting `level`: `code` shown when
 * not negative, then `text` (the result's or the failure's).
 */
ZN_EXPORT void ZNSend_TraceResult(const ZNTraceLayout *layout, int level, int failed, int code,
                                  const char *text, void *context);

ZN_END_DECLS

#endif
