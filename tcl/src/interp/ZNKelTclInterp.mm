// ZNKelTclInterp: class state, creation, wrapping and death of the
// interpreter objects.
#import <Foundation/Foundation.h>

#include "interp/KelTclPrivate.h"
#include "interp/KelTclThreads.h"
#include "objects/KelTclValuesPrivate.h"
#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#include <KelCore/Bridge/ZNMethod.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNInterpLibraryPaths.h>
#import <KelTcl/ZNKelTclInterp.h>
#import <KelTcl/ZNTclObject.h>
#import <TclNest/ZNTclRuntime.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {
// The live objects and the process default, for every thread: guarded,
// and never destroyed (other threads may still end while the process exits).
std::recursive_mutex &sLock = *new std::recursive_mutex;
std::vector<ZNKelTclInterp *> &sLive = *new std::vector<ZNKelTclInterp *>;
ZNKelTclInterp *sDefault;
NSArray *sSourceFileTypes;

// The process default when it belongs to the calling thread, else the
// thread's own default (nil when it has none).
ZNKelTclInterp *defaultHere() {
    std::lock_guard<std::recursive_mutex> guard(sLock);
    if (sDefault && KelTcl_InterpIsOwnedHere([sDefault tclInterp]))
        return sDefault;
    KelTclThread *thread = KelTcl_FindThread();
    return thread ? (ZNKelTclInterp *)thread->defaultInterp : nil;
}
} // namespace

@interface ZNKelTclInterp (Death)
- (void)_tclInterpDeleted:(Tcl_Interp *)interp;
@end

// Called by Tcl while it deletes the interpreter.
extern "C" void KelTcl_InterpDeleted(ClientData object, Tcl_Interp *interp) {
    id failure = ZNGuard([&] { [(ZNKelTclInterp *)object _tclInterpDeleted:interp]; });
    if (failure)
        ZNLang_Warning(KelTcl_Lang, "exception while an interpreter was deleted: %s",
                       [[failure description] UTF8String]);
}

@implementation ZNKelTclInterp

+ (void)initialize {
    if (self != [ZNKelTclInterp class])
        return;
    KelTcl_Init(NULL);
    [ZNInterp registerLanguageClass:self];
    [self setVersion:500];
}

+ (BOOL)isMultiInterp {
    return YES;
}
+ (NSString *)languageName {
    return ZNLanguageTcl;
}
+ (NSString *)languageVersionName {
    return [NSString stringWithUTF8String:KelTcl_VersionName()];
}
- (NSString *)languageVersionName {
    return [[self class] languageVersionName];
}
+ (Class)interpValueClass {
    return [ZNTclObject class];
}
+ (struct ZNLang *)_languageTable {
    return KelTcl_Lang;
}

+ (NSArray *)sourceFileTypes {
    if (!sSourceFileTypes)
        sSourceFileTypes =
            [[NSArray alloc] initWithObjects:ZNLanguageTclDefaultExtension, @"keltcl", @"Tcl",
                                             @"TCL", @"KelTcl", @"KELTCL", nil];
    return sSourceFileTypes;
}

+ (BOOL)isExpressionComplete:(NSString *)text {
    const char *c = [text UTF8String];
    return c ? Tcl_CommandComplete(c) != 0 : YES;
}
- (BOOL)isExpressionComplete:(NSString *)text {
    return [[self class] isExpressionComplete:text];
}

// The name goes in as one list element, so no name can add Tcl code.
+ (NSString *)lookupObjectNameCommand:(NSString *)name {
    const char *text = [name UTF8String];
    Tcl_Obj *word = Tcl_NewListObj(0, NULL);
    Tcl_IncrRefCount(word);
    Tcl_ListObjAppendElement(NULL, word, Tcl_NewStringObj(text ? text : "", -1));
    NSString *command = [NSString stringWithFormat:@"[keltcl::lookup %s]", Tcl_GetString(word)];
    Tcl_DecrRefCount(word);
    return command;
}

+ (id)_interpForTclInterp:(Tcl_Interp *)interp {
    std::lock_guard<std::recursive_mutex> guard(sLock);
    for (ZNKelTclInterp *object : sLive)
        if ([object tclInterp] == interp)
            return object;
    return nil;
}

+ (id)interpForTclInterp:(Tcl_Interp *)interp {
    if (!interp)
        return nil;
    id existing = [self _interpForTclInterp:interp];
    if (existing)
        return existing;
    // Kept by the list of live objects for as long as the Tcl interpreter lives.
    return [[ZNKelTclInterp allocWithZone:(NSZone *)ZNZone_Temp] initWithTclInterp:interp];
}

// The default interpreter is the process's, kept in the language table,
// as long as it is set on the thread that owns the process default (or
// while there is none); on any other thread the default is that thread's
// own, for an interpreter belongs to the thread that made it.
+ (void)setDefaultInterp:(ZNKelTclInterp *)interp {
    if (interp && ![interp isKindOfClass:[ZNKelTclInterp class]]) {
        ZNAssertFailed(__FILE__, __LINE__);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(sLock);
    if (!sDefault || KelTcl_InterpIsOwnedHere([sDefault tclInterp])) {
        [interp retain];
        [sDefault release];
        sDefault = interp;
        ZNLang_SetDefault(KelTcl_Lang, interp ? [interp tclInterp] : NULL);
        return;
    }
    KelTclThread *thread = KelTcl_Thread();
    [interp retain];
    [(ZNKelTclInterp *)thread->defaultInterp release];
    thread->defaultInterp = interp;
}

+ (id)defaultInterp {
    return defaultHere();
}

+ (id)getDefaultInterp {
    if (ZNKelTclInterp *existing = defaultHere())
        return existing;
    ZNKelTclInterp *made = [[ZNKelTclInterp allocWithZone:(NSZone *)ZNZone_Temp] init];
    if (made && defaultHere() != made)
        [self setDefaultInterp:made];
    [made release];
    return defaultHere();
}

- (id)init {
    if (_interp)
        return self;
    Tcl_Interp *interp = Tcl_CreateInterp();
    Tcl_Eval(interp, "if ![info exists tcl_interactive] { set tcl_interactive 0 }");
    if (ZNTclRuntime_InitInterp(interp) != TCL_OK) {
        ZNLogFunction("Tcl_Init() failed: %s", Tcl_GetStringResult(interp));
        Tcl_DeleteInterp(interp);
        [self autorelease];
        return nil;
    }
    // Wrapped first, so that the bridge's start-up sees its interpreter object.
    if (!(self = [self initWithTclInterp:interp]))
        return nil;
    if ([self keltclInit] != TCL_OK) {
        ZNLogFunction("keltclInit failed: %s", Tcl_GetStringResult(interp));
        [self autorelease];
        return nil;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(sLock);
        if (!sDefault)
            [ZNKelTclInterp setDefaultInterp:self];
    }
    return self;
}

// A decoded interpreter is a fresh Tcl interpreter without the bridge.
- (id)initWithCoder:(NSCoder *)coder {
    unsigned int flags = 0;
    [coder decodeValueOfObjCType:"I" at:&flags];
    Tcl_Interp *interp = Tcl_CreateInterp();
    Tcl_Eval(interp, "if ![info exists tcl_interactive] { set tcl_interactive 0 }");
    if (ZNTclRuntime_InitInterp(interp) != TCL_OK) {
        ZNLogFunction("Tcl_Init() failed: %s\n", Tcl_GetStringResult(interp));
        Tcl_DeleteInterp(interp);
        [self autorelease];
        return nil;
    }
    if (!(self = [self initWithTclInterp:interp]))
        return nil;
    _iflags = (_iflags & ZNInterpFlagDead) | (flags & ~ZNInterpFlagDead);
    return self;
}

- (id)initWithTclInterp:(Tcl_Interp *)interp {
    if (!interp) {
        [self autorelease];
        return nil;
    }
    ZNKelTclInterp *existing = [ZNKelTclInterp _interpForTclInterp:interp];
    if (existing == self)
        return self;
    if (existing) {
        ZNLang_Warning(KelTcl_Lang, "%s Tcl_Interp already wrapped!", sel_getName(_cmd));
        [self autorelease];
        return [existing retain];
    }
    if (!(self = [super init]))
        return nil;
    _interp = interp;
    KelTcl_NoteInterp(interp);
    Tcl_CallWhenDeleted(interp, KelTcl_InterpDeleted, self);
    [self _addInterp];
    [self _addAllBundleLibraryPathsLazy];
    return self;
}

- (Tcl_Interp *)tclInterp {
    // The caller may run Tcl code on it.
    if (_interp)
        KelTclRelease_BeforeScript();
    return _interp;
}

- (void)_addInterp {
    {
        std::lock_guard<std::recursive_mutex> guard(sLock);
        sLive.push_back(self);
    }
    [[NSNotificationCenter defaultCenter] postNotificationName:ZNInterpAddedNotification
                                                        object:self];
}

- (void)_removeInterp {
    {
        std::lock_guard<std::recursive_mutex> guard(sLock);
        auto at = std::find(sLive.begin(), sLive.end(), self);
        if (at == sLive.end())
            return;
        sLive.erase(at);
    }
    [[NSNotificationCenter defaultCenter] postNotificationName:ZNInterpRemovedNotification
                                                        object:self];
}

- (void)_tclInterpDeleted:(Tcl_Interp *)interp {
    if (interp != _interp) {
        ZNAssertFailed(__FILE__, __LINE__);
        return;
    }
    [self _setIsDead:YES];
    _interp = NULL;
}

- (void)_setIsDead:(BOOL)dead {
    if (!dead) {
        ZNAssertFailed(__FILE__, __LINE__);
        return;
    }
    if (_interp)
        ZNMethod_RemoveOwner(_interp);
    [super _setIsDead:YES];
}

- (BOOL)isDead {
    if (_interp)
        return [super isDead];
    if (![super isDead])
        ZNAssertFailed(__FILE__, __LINE__);
    return YES;
}

- (void)_dealloc {
    if (_interp)
        KelTclRelease_BeforeScript();
    [self _removeInterp];
    {
        std::lock_guard<std::recursive_mutex> guard(sLock);
        if (sDefault == self) {
            sDefault = nil;
            ZNLang_SetDefault(KelTcl_Lang, NULL);
        }
    }
    [self _setIsDead:YES];
    if (_interp) {
        Tcl_Interp *interp = _interp;
        _interp = NULL;
        Tcl_DontCallWhenDeleted(interp, KelTcl_InterpDeleted, self);
        if (ZNLang_Current(KelTcl_Lang) == interp)
            ZNLang_SetCurrent(KelTcl_Lang, NULL);
        Tcl_Interp *master = Tcl_GetMaster(interp);
        if (master) {
            if (Tcl_GetInterpPath(master, interp) != TCL_OK) {
                ZNLogFunction("Delete slave failed: %s\n", Tcl_GetStringResult(master));
            } else {
                std::string path = Tcl_GetStringResult(master);
                Tcl_ResetResult(master);
                Tcl_DeleteCommand(master, path.c_str());
            }
        } else {
            Tcl_DeleteInterp(interp);
        }
    }
}

- (void)dealloc {
    [self _dealloc];
    [super dealloc];
}

- (int)keltclPreInit {
    NSArray *arguments = [[NSProcessInfo processInfo] arguments];
    // Set as values, never spliced into Tcl code: a program name may hold any text.
    if ([arguments count] > 0 && !Tcl_GetVar2Ex(_interp, "argv0", NULL, TCL_GLOBAL_ONLY)) {
        const char *name = [[arguments objectAtIndex:0] UTF8String];
        Tcl_SetVar2Ex(_interp, "argv0", NULL, Tcl_NewStringObj(name ? name : "", -1),
                      TCL_GLOBAL_ONLY);
    }
    if (!Tcl_GetVar2Ex(_interp, "argc", NULL, TCL_GLOBAL_ONLY))
        Tcl_SetVar2Ex(_interp, "argc", NULL, Tcl_NewIntObj(0), TCL_GLOBAL_ONLY);
    if (!Tcl_GetVar2Ex(_interp, "argv", NULL, TCL_GLOBAL_ONLY))
        Tcl_SetVar2Ex(_interp, "argv", NULL, Tcl_NewObj(), TCL_GLOBAL_ONLY);
    [self znTakeValue:self forKey:@"interp"];
    return TCL_OK;
}

- (int)keltclInit {
    int rc = [self keltclPreInit];
    if (rc == TCL_OK)
        rc = KelTcl_Init(_interp);
    if (rc == TCL_OK)
        rc = [self keltclPostInit];
    return rc;
}

- (int)keltclPostInit {
    return TCL_OK;
}

- (int)keltclAppInit {
    [self setVariable:@"tcl_rcFileName"
              toValue:[ZNTclObject valueWithStringValue:@"~/.keltclshrc"]];
    return TCL_OK;
}

- (NSString *)promptForInteractor:(id)interactor {
    (void)interactor;
    return @"tcl% ";
}

- (NSString *)shortDescription {
    return [NSString stringWithFormat:@"%@%@ interp: %@", sDefault == self ? @"Default " : @"",
                                      [self languageName], ZNId_ToString(self)];
}

@end
