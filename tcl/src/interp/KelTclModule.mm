// The one-time initialisation of the bridge in a process.
#import <Foundation/Foundation.h>

#include "define/KelTclMethodsPrivate.h"
#include "interp/KelTclPrivate.h"
#include "interp/KelTclThreads.h"
#include "objects/KelTclValuesPrivate.h"
#include "dispatch/KelTclDispatch.h"
#include <KelCore/KelCore.h>
#include <KelCore/ZNLog.h>
#import <KelTcl/ZNKelTclInterp.h>
#import <TclNest/ZNTclRuntime.h>

#include <objc/runtime.h>

KelTclInitHook KelTcl_PreInitHook;
KelTclInitHook KelTcl_PostInitHook;

static ZNOnce sModuleOnce;
unsigned char KelTcl_LoadedByTcl;

static void ModuleInit(void *);

// Threads of Tcl's Thread package may load the package at the same time:
// each waits until the first has set the bridge up.
extern "C" void KelTcl_ModuleInit(void) { ZNOnce_Run(&sModuleOnce, ModuleInit, nullptr); }

static void ModuleInit(void *) {
    NSAutoreleasePool *pool = [NSAutoreleasePool new];

    // The locator sets the runtime's directories before the first interpreter.
    Class runtime = objc_lookUpClass("ZNTclRuntime");
    if (runtime)
        [(id)runtime performSelector:@selector(tclRuntime)];
    // A host other than tclsh has not told Tcl about itself: without this
    // the system encoding stays iso8859-1.  (Tcl cannot be asked before it
    // is initialised, so a package load, where it is, says so instead.)
    if (!KelTcl_LoadedByTcl) {
        NSArray *arguments = [[NSProcessInfo processInfo] arguments];
        Tcl_FindExecutable(
            [arguments count] ? [[arguments objectAtIndex:0] fileSystemRepresentation] : NULL);
    }

    KelCore_Init();
    if (KelTcl_PreInitHook)
        KelTcl_PreInitHook();

    KelTclObject_RegisterType();
    KelTclObject_InitTables();
    KelTcl_InitThreads();
    KelTcl_CreateLanguageTable();
    if (!KelTcl_Lang) {
        [pool release];
        return; // KelTcl_Init reports it
    }
    KelTcl_InitMethodSupport();
    KelTcl_ClassInit();

    // The starting thread's NULL datum; its private interpreter, as every
    // thread's, is made on first use.
    KelTcl_InitNullDatum();
    [ZNKelTclInterp class];
    Tcl_StaticPackage(NULL, "Keltcl", Keltcl_Init, Keltcl_SafeInit);

    if (KelTcl_PostInitHook)
        KelTcl_PostInitHook();
    [pool release];
}
