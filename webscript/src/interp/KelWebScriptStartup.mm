// KelWebScript's start-up, its warning printer and its shell entry.
#include <KelWebScript/KelWebScript.h>
#import <KelWebScript/ZNKelWebScriptInterp.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#import <KelCore/ZNInteractor.h>

#include <stdio.h>

#include <string>

namespace {
std::string formatted(const char *format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
        return format;
    std::string text((size_t)length + 1, '\0');
    vsnprintf(&text[0], text.size(), format, args);
    text.resize((size_t)length);
    return text;
}
} // namespace

const char *KelWebScript_VersionName(void) { return "5.1r2"; }

const char *KelWebScript_BuildDate(void) { return "Sep 10 1998"; }

void KelWebScript_Init(void) {
    KelWebScript_ErrorInit();
    KelWebScript_ClassInit();
}

void KelWebScript_ErrorInit(void) {
    static bool done;
    if (done)
        return;
    done = true;
    ZNAssert(ZNLang_ObjC->warningHandler == nullptr);
    ZNLang_ObjC->warningHandler = KelWebScript_Warning;
}

void KelWebScript_ClassInit(void) {
    static bool done;
    if (done)
        return;
    done = true;
    ZNClass_AddAutoloadHandler(KelWebScript_LoadClass);
}

void KelWebScript_Warning(const char *format, va_list args) {
    std::string message = formatted(format ? format : "", args);
    ZNKelWebScriptInterp *interp = [ZNKelWebScriptInterp defaultInterp];
    id interactor = interp ? [interp _interactor] : nil;
    if (interactor) {
        [interactor printOut:@"WARNING: "];
        [interactor printOut:[NSString stringWithUTF8String:message.c_str()]];
        [interactor printOut:@"\n"];
    } else {
        NSLog(@"KelWebScript WARNING: %s", message.c_str());
    }
}

int KelWebScript_Main(int argc, const char **argv) {
    NSAutoreleasePool *outer = [[NSAutoreleasePool alloc] init];
    ZNKelWebScriptInterp *interp = [ZNKelWebScriptInterp getDefaultInterp];
    ZNAssert(interp != nil);
    if (argc <= 1) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        [ZNInteractor runForInterp:interp];
        [pool release];
    } else {
        for (int i = 1; i < argc; i++) {
            if (!argv[i] || argv[i][0] == '-')
                continue;
            NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
            NSString *path = [NSString stringWithUTF8String:argv[i]];
            // A failing file is reported and the others still run.
            if (id raised = ZNGuard([&] { [interp evalFile:path]; }))
                ZNLog("%s: %s", [[[raised name] description] UTF8String],
                      [[[raised reason] description] UTF8String]);
            [pool release];
        }
    }
    [outer release];
    return 0;
}
