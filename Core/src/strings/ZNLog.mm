// Output, warnings, errors and the console prompt.

#import <Foundation/Foundation.h>

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNException.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNString.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>

ZNLogFunctionType ZNLogFunction = ZNLog_Default;

namespace {
// An NSString (retained) from a C format: UTF-8, else one character a byte.
NSString *newLogFormat(const char *format) {
    if (!format)
        format = "";
    NSString *s = [[NSString alloc] initWithUTF8String:format];
    if (!s)
        s = [[NSString alloc] initWithCString:format encoding:NSISOLatin1StringEncoding];
    return s;
}

void logv(const char *format, va_list args) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    NSString *fmt = newLogFormat(format);
    NSLogv(fmt, args);
    [fmt release];
    [pool release];
}

// Appends text to a format so that it stands for itself ('%' doubled).
void appendLiteral(std::string &format, const char *text) {
    for (const char *p = text; *p; p++) {
        if (*p == '%')
            format += '%';
        format += *p;
    }
}
} // namespace

extern "C" void ZNLog_Default(const char *format, ...) {
    va_list args;
    va_start(args, format);
    logv(format, args);
    va_end(args);
}

extern "C" void ZNLog(const char *format, ...) {
    va_list args;
    va_start(args, format);
    logv(format, args);
    va_end(args);
}

extern "C" void ZNTraceLog(const char *format, ...) {
    va_list args;
    va_start(args, format);
    logv(format, args);
    va_end(args);
}

extern "C" void ZNDebugLog(const char *, ...) {}

extern "C" void ZNWarning(const char *format, ...) {
    std::string combined = "WARNING: ";
    combined += format ? format : "";
    va_list args;
    va_start(args, format);
    logv(combined.c_str(), args);
    va_end(args);
}

extern "C" void ZNLang_Warning(struct ZNLang *lang, const char *format, ...) {
    va_list args;
    va_start(args, format);
    ZNLangWarningHandler handler = lang ? lang->warningHandler : nullptr;
    // A handler that raises loses nothing and never ends its caller: the
    // warning goes to the log as if there were no handler.
    id failure = nil;
    if (handler) {
        va_list copy;
        va_copy(copy, args);
        failure = ZNGuard([&] { handler(format, copy); });
        va_end(copy);
    }
    if (!handler || failure) {
        const char *name = lang ? lang->name : "!!!";
        std::string combined;
        appendLiteral(combined, name ? name : "???");
        combined += " WARNING: ";
        combined += format ? format : "";
        logv(combined.c_str(), args);
    }
    if (failure) {
        bool named = [failure isKindOfClass:[NSException class]];
        ZNLog("the warning handler raised %@%s%@", named ? [failure name] : (id)[failure class],
              named ? ": " : "", named ? [failure reason] : @"");
    }
    va_end(args);
}

extern "C" void ZNPanic(const char *format, ...) {
    va_list args;
    va_start(args, format);
    logv(format, args);
    va_end(args);
    abort();
}

extern "C" void ZNRaise(id name, ZNDStr *err, id format, ...) {
    va_list args;
    va_start(args, format);
    NSString *reason = [[[NSString alloc] initWithFormat:(NSString *)format
                                               arguments:args] autorelease];
    va_end(args);
    NSException *exception = [NSException exceptionWithName:(NSString *)name
                                                     reason:reason
                                                   userInfo:nil];
    if (err)
        ZNDStr_Clear(err);
    [exception raise];
    abort(); // not reached
}

namespace {
// A key as the prompt shows it.
const char *keyName(char key, char buffer[2]) {
    if (key == '\n')
        return "<Enter>";
    buffer[0] = key;
    buffer[1] = '\0';
    return buffer;
}

bool keyTakes(char key, char answer) {
    if (key == '*')
        return true;
    if (key == '\n' && answer == '\r')
        return true;
    return tolower((unsigned char)key) == tolower((unsigned char)answer);
}
} // namespace

extern "C" int ZNAsk(const char *title, const char *format, char key1, const char *label1,
                     char key2, const char *label2, char key3, const char *label3, ...) {
    printf("\n");
    if (title)
        printf("##%s: ", title);
    va_list args;
    va_start(args, label3);
    vprintf(format ? format : "", args);
    va_end(args);
    char shown[2];
    for (;;) {
        printf("  [");
        if (label3)
            printf("%s:%s, ", keyName(key3, shown), label3);
        if (label2)
            printf("%s:%s, ", keyName(key2, shown), label2);
        printf("%s:%s", keyName(key1, shown), label1 ? label1 : "");
        printf("]: ");
        fflush(stdout);
        char answer[2] = {0, 0};
        char *got = fgets(answer, sizeof answer, stdin);
        fflush(stdout);
        printf("\n");
        if (!got) {
            // End of input: no answer will ever come (asking again would loop
            // for ever); take the first choice offered in the order the keys are tested.
            return label3 ? -1 : label2 ? 0 : 1;
        }
        // One character is the answer; the rest of the line would otherwise
        // answer the next question.
        if (answer[0] != '\n') {
            int c;
            while ((c = getchar()) != EOF && c != '\n') {
            }
        }
        if (label3 && keyTakes(key3, answer[0]))
            return -1;
        if (label2 && keyTakes(key2, answer[0]))
            return 0;
        if (keyTakes(key1, answer[0]))
            return 1;
    }
}

extern "C" void ZNAssertFailed(const char *file, int line) {
    ZNWarning(ZN_ASSERT_FORMAT, ZNPath_BaseName(file ? file : "?"), line);
}
