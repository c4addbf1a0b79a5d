// ZNInterp: the abstract interpreter, its core defaults and the registry of
// language classes.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNCFun.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNNil.h>
#import <KelCore/ZNValue.h>

#include "interp/ZNInterpPrivate.h"

#include <objc/runtime.h>
#include <string.h>

NSString *ZNLanguageTcl = @"Tcl";
NSString *ZNLanguageTclDefaultExtension = @"tcl";
NSString *ZNLanguagePerl = @"Perl";
NSString *ZNLanguagePerlDefaultExtension = @"pl";
NSString *ZNLanguagePython = @"Py";
NSString *ZNLanguagePythonDefaultExtension = @"py";
NSString *ZNLanguageWebScript = @"WebScript";
NSString *ZNLanguageWebScriptDefaultExtension = @"wos";
NSString *ZNLanguageJava = @"Java";
NSString *ZNLanguageJavaDefaultExtension = @"class";
NSString *ZNLanguageVisualBasic = @"VisualBasic";
NSString *ZNLanguageVisualBasicDefaultExtension = @"vbs";
NSString *ZNLanguageJavaScript = @"JavaScript";
NSString *ZNLanguageJavaScriptDefaultExtension = @"js";
NSString *ZNLanguageObjC = @"ObjC";
NSString *ZNLanguageObjCDefaultExtension = @"m";
NSString *ZNLanguageAppleScript = @"AppleScript";
NSString *ZNLanguageAppleScriptDefaultExtension = @"as";

NSString *ZNScopeGlobal = @"global";
NSString *ZNScopeLocal = @"local";
NSString *ZNDebugNone = @"none";
NSString *ZNDebugInteractor = @"interactor";

NSString *ZNInterpAddedNotification = @"ZNInterpAddedNotification";
NSString *ZNInterpRemovedNotification = @"ZNInterpRemovedNotification";

namespace {
// Registered language classes, in registration order, without duplicates.
NSMutableArray *languageClasses = nil;

// The application's will-finish-launching notification name, found by name
// so that the core needs no link to AppKit; nil when AppKit is not loaded.
NSString *appKitWillFinishLaunching() {
    static const char *const global = "AppKit::NSApplicationWillFinishLaunchingNotification";
    // Without AppKit's application class the symbol is nowhere, and looking
    // for it would search every loaded object.
    if (!objc_lookUpClass("NSApplication"))
        return nil;
    void *address = nullptr;
    if (ZNCFunEntry *entry = ZNCFun_LookupGlobal(global, 1, nullptr))
        address = entry->address;
    else // not declared in a .cfun file: the symbol itself
        address = ZNCFun_FindSymbol(global, nullptr);
    return address ? *(NSString **)address : nil;
}

Class registeredClassNamed(const char *language) {
    NSUInteger count = [languageClasses count];
    for (NSUInteger i = 0; i < count; i++) {
        Class cls = [languageClasses objectAtIndex:i];
        const char *name = [[(id)cls languageName] UTF8String];
        if (name && strcmp(name, language) == 0)
            return cls;
    }
    return Nil;
}
} // namespace

extern "C" void ZNInterp_RaiseSubclassResponsibility(id receiver, SEL selector) {
    [NSException
         raise:NSInvalidArgumentException
        format:@"*** Subclass responsibility: -[%@ %s]", [receiver class], sel_getName(selector)];
}

@implementation ZNInterp

+ (void)initialize {
    if (self != [ZNInterp class])
        return;
    if (ZNZone_Runtime == nullptr)
        KelCore_Init();
    if (!languageClasses)
        languageClasses = [[NSMutableArray alloc] init];
    [self setVersion:500];
    // Adopted here rather than in the interface: the compiler would ask for
    // the methods that only languages implement.
    class_addProtocol(self, @protocol(ZNInterpProtocol));
    // The bundle scan starts at whichever of the two comes first.
    SEL scan = @selector(_initBundles);
    if ([self respondsToSelector:scan]) {
        NSNotificationCenter *center = [NSNotificationCenter defaultCenter];
        if (NSString *name = appKitWillFinishLaunching())
            [center addObserver:self selector:scan name:name object:nil];
        [center addObserver:self selector:scan name:NSBundleDidLoadNotification object:nil];
    }
}

- (id)init {
    if ((self = [super init]))
        _map = [[NSMutableDictionary alloc] init];
    return self;
}

- (void)dealloc {
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [_map release];
    [super dealloc];
}

- (void)encodeWithCoder:(NSCoder *)coder {
    [coder encodeValueOfObjCType:"I" at:&_iflags];
}

- (id)initWithCoder:(NSCoder *)coder {
    if ((self = [self init]))
        [coder decodeValueOfObjCType:"I" at:&_iflags];
    return self;
}

// Core defaults of the protocol.

- (void)setLibPath:(NSArray *)directories {
    if (ZN_TRACING)
        ZNTraceLog("%s set libpath: %s", [[self languageName] UTF8String],
                   [[directories description] UTF8String]);
}

- (void)addToLibPath:(NSString *)directory {
    if (ZN_TRACING)
        ZNTraceLog("%s add libpath: %s", [[self languageName] UTF8String],
                   [[directory description] UTF8String]);
}

- (NSArray *)libPath {
    ZNInterp_RaiseSubclassResponsibility(self, _cmd);
    return nil;
}

- (id)valueForObject:(id)object flags:(unsigned int)flags {
    Class valueClass = [[self class] interpValueClass];
    id value = [[(id)valueClass alloc] initForObject:object flags:flags];
    ZNAssert(value != nil);
    return [value autorelease];
}

- (id)coerceValue:(id)value {
    if (value == nil)
        return nil;
    if ([value isKindOfClass:[[self class] interpValueClass]])
        return value;
    if (value == ZNNilObject)
        return [self valueForObject:nil flags:0];
    return [self valueForObject:[value objectValueWithFlags:0] flags:0];
}

- (id)objectForValue:(id)value flags:(unsigned int)flags {
    if (value == nil)
        return nil;
    id coerced = [self coerceValue:value];
    ZNAssert(coerced != nil);
    return [coerced objectValueWithFlags:flags];
}

- (NSString *)promptForInteractor:(id)interactor {
    (void)interactor;
    return [NSString stringWithFormat:@"%@%% ", [[self class] languageName]];
}

- (BOOL)isDead {
    return (_iflags & ZNInterpFlagDead) != 0;
}

- (void)_setIsDead:(BOOL)dead {
    if (dead)
        _iflags |= ZNInterpFlagDead;
    else
        _iflags &= ~ZNInterpFlagDead;
}

- (NSString *)languageName {
    return [[self class] languageName];
}

+ (Class)interpValueClass {
    ZNInterp_RaiseSubclassResponsibility(self, _cmd);
    return Nil;
}

+ (id)getDefaultInterp {
    return nil;
}

// Further defaults that language classes override.

+ (NSString *)languageName {
    return nil;
}

+ (NSArray *)sourceFileTypes {
    ZNInterp_RaiseSubclassResponsibility(self, _cmd);
    return nil;
}

- (NSArray *)sourceFileTypes {
    return [[self class] sourceFileTypes];
}

+ (BOOL)isMultiInterp {
    return NO;
}

- (BOOL)isMultiInterp {
    return [[self class] isMultiInterp];
}

+ (struct ZNLang *)_languageTable {
    return nullptr;
}

- (struct ZNLang *)_languageTable {
    return [[self class] _languageTable];
}

+ (NSString *)lookupObjectNameCommand:(NSString *)name {
    return name;
}

- (NSString *)lookupObjectNameCommand:(NSString *)name {
    return [[self class] lookupObjectNameCommand:name];
}

+ (void)initApplication {
}

// The registry of language classes.

+ (void)registerLanguageClass:(Class)cls {
    ZNAssert(languageClasses != nil);
    if (cls && ![languageClasses containsObject:cls])
        [languageClasses addObject:cls];
}

+ (void)unregisterLanguageClass:(Class)cls {
    if (cls)
        [languageClasses removeObject:cls];
}

+ (Class)getClassForLanguage:(const char *)name {
    if (!name)
        return Nil;
    if (Class cls = registeredClassNamed(name))
        return cls;
    if (strncmp(name, "Kel", 3) == 0)
        return registeredClassNamed(name + 3);
    return Nil;
}

+ (Class)getClassForLanguageName:(NSString *)name {
    if (name == nil)
        return Nil;
    NSString *standard = [self standardizeLanguageName:name];
    return standard ? [self getClassForLanguage:[standard UTF8String]] : Nil;
}

+ (NSMutableDictionary *)allLoadedLanguages {
    NSMutableDictionary *all = [NSMutableDictionary dictionary];
    NSUInteger count = [languageClasses count];
    for (NSUInteger i = 0; i < count; i++) {
        Class cls = [languageClasses objectAtIndex:i];
        if (NSString *language = [(id)cls languageName])
            [all setObject:cls forKey:language];
    }
    return all;
}

+ (NSString *)interpClassNameForLanguageName:(NSString *)name {
    return [NSString stringWithFormat:@"ZNKel%@Interp", [self standardizeLanguageName:name]];
}

@end

@implementation ZNInterp (WOOmnix)

- (Class)scriptedClassWithName:(NSString *)name
                superclassName:(NSString *)superclassName
                    nativeName:(NSString *)nativeName
                      fromFile:(NSString *)path {
    (void)name, (void)superclassName, (void)nativeName, (void)path;
    ZNInterp_RaiseSubclassResponsibility(self, _cmd);
    return Nil;
}

@end
