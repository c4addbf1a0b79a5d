// The framework's start-up, its main function and its version data.
#include "KelAppKitPrivate.h"

#include <KelCore/ZNCFun.h>
#include <KelCore/ZNConfig.h>
#include <KelCore/ZNLog.h>
#import <KelCore/ZNInterp.h>

#include <cstdlib>

const double KelAppKitVersionNumber = 51.2;
const char KelAppKitVersionString[] = "@(#)PROGRAM:KelAppKit  PROJECT:KelAppKit-51.2  "
                                      "DEVELOPER:unknown  BUILT:Sep 10 1998 16:37:53\n";

const char *KelAppKit_VersionName(void) { return "5.1r2"; }
const char *KelAppKit_BuildDate(void) { return "Sep 10 1998"; }

namespace {
void synchronizeAtExit(void) { ZNDefaults_Synchronize(); }
} // namespace

// A test run starts many processes of one program at once. Launching
// registers the application under its process name with the user's name
// server; a second process finding the name taken contacts the first, and
// one of them can then wait for ever on a connection already gone. With
// KEL_TEST_UNIQUE_NAME set, each process launches under "<name>-<pid>"
// (its main bundle found first, under the real name).
void KelAppKit_TakeTestName(void) {
    static bool renamed = false;
    if (renamed || !getenv("KEL_TEST_UNIQUE_NAME"))
        return;
    renamed = true;
    ZNPoolScope pool;
    [NSBundle mainBundle];
    NSProcessInfo *process = [NSProcessInfo processInfo];
    NSString *suffix = [NSString stringWithFormat:@"-%d", [process processIdentifier]];
    if (![[process processName] hasSuffix:suffix])
        [process setProcessName:[[process processName] stringByAppendingString:suffix]];
}

void KelAppKit_Init(void) {
    static bool started = false;
    if (started)
        return;
    started = true;
    ZNPoolScope pool;
    KelCore_Init();
    {
        ZNUnregisteredScope unregistered;
        if ([NSBundle respondsToSelector:@selector(znloaded)])
            [NSBundle performSelector:@selector(znloaded)];
        [NSApplication znloaded];
        ZNNib_InstallObjectData();
    }
    if (ZN_TRACING)
        ZNTraceLog("KelAppKit_Init()");
    ZNDefaults_Synchronize();
    atexit(synchronizeAtExit);
    ZNKelSys_AppPointer = &NSApp;
    // Scripts read the application object through the datum "NSApp" (nil until one is made).
    ZNDStrHolder err;
    if (!ZNCFun_DefineGlobal("NSApp", "@", &NSApp, err.get()))
        ZNLogFunction("cannot register the datum NSApp: %s", err.c_str());
    [ZNInterp performSelector:@selector(_initBundles)];
    KelAppKit_TakeTestName();
}

int ZNVantorApplicationMain(int argc, const char **argv) {
    KelAppKit_Init();
    return NSApplicationMain(argc, argv);
}
