// The lines of the send trace, laid out for every bridge.

#include <KelCore/Bridge/ZNSendTrace.h>

#include <stdio.h>

namespace {

void appendMarks(ZNDStr *line, const ZNTraceLayout *layout, int level) {
    int n = level > 0 ? level * layout->marksPerLevel : 0;
    for (int k = 0; k < n; k++)
        ZNDStr_Append(line, &layout->mark, 1);
}

void emit(const ZNTraceLayout *layout, ZNDStr *line, void *context) {
    const char *text = line->string ? line->string : "";
    if (layout->emit) {
        layout->emit(text, line->length, context);
    } else {
        fwrite(text, 1, (size_t)line->length, stdout);
        fflush(stdout);
    }
    ZNDStr_Clear(line);
}

} // namespace

extern "C" void ZNSend_TraceSend(const ZNTraceLayout *layout, int level, const char *head,
                                 const char *selector, int count, void *const *values,
                                 ZNTraceValueFunc value, void *context) {
    ZNDStr line;
    ZNDStr_Init(&line);
    appendMarks(&line, layout, level);
    ZNDStr_VAppend(&line, layout->open, head ? head : "", selector ? selector : "",
                   (char *)nullptr);
    for (int k = 0; k < count; k++) {
        ZNDStr_Append(&line, " ", 1);
        value(&line, values[k], context);
    }
    ZNDStr_Append(&line, layout->close, -1);
    emit(layout, &line, context);
}

extern "C" void ZNSend_TraceResult(const ZNTraceLayout *layout, int level, int failed, int code,
                                   const char *text, void *context) {
    ZNDStr line;
    ZNDStr_Init(&line);
    appendMarks(&line, layout, level);
    ZNDStr_Append(&line, "--> ", -1);
    if (failed)
        ZNDStr_Append(&line, code >= 0 ? "[ERROR] " : "[ERROR]: ", -1);
    if (code >= 0)
        ZNDStr_Appendf(&line, "(%d) ", code);
    ZNDStr_VAppend(&line, text ? text : "", "\n", (char *)nullptr);
    emit(layout, &line, context);
}
