// KelCore_Init: brings the core up once per process.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "threads/ZNHeapZone.h"
#include "ZNPlatform.h"
#include "ZNRuntime.h"
#include "lang/ZNLangPrivate.h"
#include "classes/ZNClassPrivate.h"
#include "config/ZNAutoloadPrivate.h"
#include "cfun/ZNCFunPrivate.h"
#include "types/ZNTypeInternal.h"
#include "values/ZNObjCLangPrivate.h"
#include "objects/ZNIdPrivate.h"
#include "methods/ZNMethodPrivate.h"
#include "threads/ZNThreadsPrivate.h"
#include "tables/ZNTablesPrivate.h"
#include "send/ZNSendPrivate.h"

#include <objc/runtime.h>
#include <stdlib.h>

#include <atomic>

void *ZNZone_Runtime = nullptr;
void *ZNZone_Temp = nullptr;

@interface NSObject (ZNCustomInitialize)
+ (void)preInit;
+ (void)postInit;
@end

namespace {
std::atomic<bool> started{false};
ZNOnce startOnce;

Class customInitializeClass() { return objc_lookUpClass("ZNKelSysCustomInitialize"); }

// Looks a class up without autoload and sends it a class message when it
// exists: the nil object and the interpreter class come from later units.
void sendIfLoaded(const char *className, SEL selector) {
    Class cls = objc_lookUpClass(className);
    if (cls && [(id)cls respondsToSelector:selector])
        [(id)cls performSelector:selector];
}
} // namespace

extern "C" int KelCore_IsStarted(void) { return started.load(std::memory_order_acquire); }

extern "C" void ZNOnce_Run(ZNOnce *once, void (*body)(void *), void *context) {
    enum { kNew, kRunning, kDone };
    if (__atomic_load_n(once, __ATOMIC_ACQUIRE) == kDone)
        return;
    struct Locked {
        ZNOnce *once;
        bool running = false;
        explicit Locked(ZNOnce *o) : once(o) { ZNRt_LockRuntime(); }
        ~Locked() {
            if (running)
                __atomic_store_n(once, kDone, __ATOMIC_RELEASE);
            ZNRt_UnlockRuntime();
        }
    } locked(once);
    // Running, with the lock held: this thread is inside the body.
    // Atomic: other threads read it before they take the lock.
    if (__atomic_load_n(once, __ATOMIC_RELAXED) != kNew)
        return;
    __atomic_store_n(once, kRunning, __ATOMIC_RELAXED);
    locked.running = true;
    body(context);
}

static void startCore(void *);

extern "C" void KelCore_Init(void) {
    if (started.load(std::memory_order_acquire))
        return;
    ZNOnce_Run(&startOnce, startCore, nullptr);
}

static void startCore(void *) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];

    if (ZNPlat_SocketStartup() != 0)
        ZNLogFunction("Could not initialize WSA");
    atexit(ZNKelSys_SocketCleanup);
    atexit(ZNKelSys_ExitHook);

    if (ZN_TRACING)
        ZNTraceLog("KelCore_Init()");

    Class custom = customInitializeClass();
    if (custom && [(id)custom respondsToSelector:@selector(preInit)])
        [(id)custom preInit];

    // Named zones over the C heap: blocks in them are reallocated, which
    // GNUstep's own zones do not survive.
    ZNZone_Runtime = ZNHeapZone_New(@"ZNKelSys-Runtime");
    ZNZone_Temp = ZNHeapZone_New(@"ZNKelSys-Temp-Stuff");

    unsigned char registerAll = ZNOpt_RegisterAllIds;
    ZNOpt_RegisterAllIds = 0;
    ZNInit_CyclicPool();
    ZNInit_TypeAliases();
    ZNInit_Protocols();
    if (int stage = ZNInit_MethodCache())
        ZNPanic("Cannot initialize DTable kludge (%d).", stage);
    ZNInit_ClassAutoload();
    ZNInit_CFunctions(ZNPlat_ArgcAddress(), ZNPlat_ArgvAddress());
    ZNOpt_RegisterAllIds = registerAll;

    ZNOptions_InitCore();

    registerAll = ZNOpt_RegisterAllIds;
    ZNOpt_RegisterAllIds = 0;
    ZNInit_ThreadRecords();
    ZNInit_Typedefs();
    ZNInit_SelectorMap();
    ZNInit_ConstructorMap();
    ZNInit_ObjCLanguage();
    ZNInit_SendEngine();
    ZNInit_IncomingCalls();
    ZNInit_ObjectRegistry();
    ZNInit_MethodTables();

    sendIfLoaded("ZNNil", @selector(sharedNil));

    if (custom && [(id)custom respondsToSelector:@selector(postInit)])
        [(id)custom postInit];

    started.store(true, std::memory_order_release);
    sendIfLoaded("ZNInterp", @selector(class));
    ZNOpt_RegisterAllIds = registerAll;
    [pool release];
}

extern "C" void ZNKelSys_SocketCleanup(void) {
    if (ZN_TRACING)
        ZNTraceLog("ZNKelSys_SocketCleanup()");
    ZNPlat_SocketCleanup();
}

extern "C" void ZNKelSys_ExitHook(void) {
    ZNDebugLog("ZNKelSys_ExitHook()");
    // User defaults nobody has used have nothing to save: bringing them up
    // here would only cost the exit their start-up.
    Class defaultsClass = ZNRt_LookUpClass("NSUserDefaults");
    if (defaultsClass && !ZNRt_ClassIsInitialized(defaultsClass))
        return;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    if (ZN_TRACING)
        ZNTraceLog("ZNKelSys_ExitHook(): synchronizing defaults");
    [[NSUserDefaults standardUserDefaults] synchronize];
    [pool release];
}
