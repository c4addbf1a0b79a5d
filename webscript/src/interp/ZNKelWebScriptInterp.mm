// ZNKelWebScriptInterp: the one WebScript interpreter of the process, its
// evaluation, variables and per-object extension.
#import <KelWebScript/ZNKelWebScriptInterp.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#import <KelCore/ZNObjC.h>
#include <KelWebScript/KelWebScript.h>

#include "KelWebScriptFramework.h"

#include <objc/runtime.h>

namespace {
ZNKelWebScriptInterp *sDefault; // retained for the process
NSMutableArray *sLive;          // live interpreters, not retained
NSArray *sSourceFileTypes;
bool sStarting; // the default interpreter is being made

id frameworkScope(ZNKelWebScriptInterp *interp, id scope) {
    id resolved = [interp _getWebScriptScope:scope];
    ZNAssert(resolved != nil);
    return resolved;
}
} // namespace

@implementation ZNKelWebScriptInterp

+ (void)initialize {
    if (self != [ZNKelWebScriptInterp class])
        return;
    KelCore_Init();
    KelWebScript_Init();
    [self registerLanguageClass:self];
    [self setVersion:500];
}

+ (id)defaultInterp {
    return sDefault;
}

+ (void)setDefaultInterp:(id)interp {
    ZNAssert(!interp || [interp isKindOfClass:[ZNKelWebScriptInterp class]]);
    [interp retain];
    [sDefault release];
    sDefault = interp;
}

+ (id)getDefaultInterp {
    // Loading the framework may look classes up, which comes back here
    // through the class autoloader: no second interpreter meanwhile.
    if (!sDefault && !sStarting) {
        sStarting = true;
        id interp = nil;
        id raised = ZNGuard([&] { interp = [[self alloc] init]; });
        sStarting = false;
        if (raised)
            ZNException_Reraise(raised);
        if (interp)
            [self setDefaultInterp:interp];
        [interp release];
    }
    return sDefault;
}

+ (BOOL)_isStartingDefaultInterp {
    return !sDefault && sStarting;
}

+ (BOOL)isMultiInterp {
    return NO;
}

+ (NSArray *)sourceFileTypes {
    if (!sSourceFileTypes)
        sSourceFileTypes =
            [[NSArray alloc] initWithObjects:ZNLanguageWebScriptDefaultExtension, @"kelwos", @"Wos",
                                             @"WOS", @"KelWos", @"KELWOS", nil];
    return sSourceFileTypes;
}

+ (NSString *)languageName {
    return ZNLanguageWebScript;
}

+ (NSString *)languageVersionName {
    return [NSString stringWithUTF8String:KelWebScript_VersionName()];
}

+ (Class)interpValueClass {
    return [ZNObjCObject class];
}

+ (NSString *)lookupObjectNameCommand:(NSString *)name {
    return [NSString stringWithFormat:@"[ZNObjCObject lookup:@\"%@\"]", name];
}

+ (struct ZNLang *)_languageTable {
    return ZNLang_ObjC;
}

- (struct ZNLang *)_languageTable {
    return ZNLang_ObjC;
}

- (id)init {
    if (sDefault) {
        [self autorelease];
        ZNLog("WebScript: multiple interpreters are not currently supported.");
        return nil;
    }
    if (!(self = [super init]))
        return nil;
    id webScript = [[ZNKelWebScriptInterp classWebScript] webScript];
    ZNAssert([webScript supportsScriptedClassRepresentation]);
    _topScope = [[webScript theGlobalScope] retain];
    _libPath = [[NSMutableArray alloc] init];
    [self _addInterp];
    [self znTakeValue:self forKey:@"interp"];
    [self znTakeValue:[ZNCDatum class] forKey:@"C"];
    [self _addAllBundleLibraryPathsLazy];
    return self;
}

- (void)dealloc {
    [self _removeInterp];
    [_topScope release];
    [_libPath release];
    [super dealloc];
}

- (void)_addInterp {
    if (!sLive)
        sLive = [[NSMutableArray alloc] init];
    [sLive addObject:[NSValue valueWithNonretainedObject:self]];
    [[NSNotificationCenter defaultCenter] postNotificationName:ZNInterpAddedNotification
                                                        object:self];
}

- (void)_removeInterp {
    NSUInteger at = [sLive indexOfObject:[NSValue valueWithNonretainedObject:self]];
    if (at == NSNotFound)
        return;
    [sLive removeObjectAtIndex:at];
    [[NSNotificationCenter defaultCenter] postNotificationName:ZNInterpRemovedNotification
                                                        object:self];
}

- (NSString *)shortDescription {
    return [NSString stringWithFormat:@"%@%@ interp: %@", sDefault == self ? @"Default " : @"",
                                      [self languageName], ZNId_ToString(self)];
}

- (NSString *)languageName {
    return [[self class] languageName];
}

- (NSString *)languageVersionName {
    return [[self class] languageVersionName];
}

- (BOOL)isExpressionComplete:(NSString *)text {
    return [[self class] isExpressionComplete:text];
}

- (id)currentScope {
    return _topScope;
}

- (NSString *)promptForInteractor:(id)interactor {
    (void)interactor;
    return @"wos% ";
}

- (BOOL)isDead {
    if (_topScope)
        return [super isDead];
    ZNAssert([super isDead]);
    return YES;
}

- (NSArray *)libPath {
    return _libPath;
}

- (void)addToLibPath:(NSString *)directory {
    [super addToLibPath:directory];
    if (directory)
        [_libPath addObject:directory];
}

- (void)setLibPath:(NSArray *)directories {
    [super setLibPath:directories];
    [_libPath release];
    _libPath = directories ? [directories mutableCopy] : [[NSMutableArray alloc] init];
}

- (id)evaluate:(NSString *)source
    interactor:(id)interactor
      debugger:(NSString *)debugger
         scope:(id)scope
    otherFlags:(unsigned int)flags {
    (void)debugger;
    (void)flags;
    id top = frameworkScope(self, scope);
    id saved = _interactor;
    _interactor = interactor;
    id result = nil;
    ZNKelWebScriptInterp *me = self;
    id raised = ZNGuard(
        [&] { ZNInterpEnter([&] { result = [me _evaluateMixedString:source inScope:top]; }); });
    _interactor = saved;
    if (raised)
        ZNException_Reraise(raised);
    return result;
}

// The core turns texts that begin with "[" into objects through this: the
// plain object, not a value.
- (id)evalString:(NSString *)source {
    return [[self evaluate:source interactor:_interactor debugger:nil scope:nil
                otherFlags:0] objCObjectValue];
}

- (id)evaluateFile:(NSString *)path
        interactor:(id)interactor
          debugger:(NSString *)debugger
             scope:(id)scope
        otherFlags:(unsigned int)flags {
    NSString *text = path ? [NSString stringWithContentsOfFile:path] : nil;
    if (!text)
        [NSException raise:NSGenericException format:@"Cannot read file %@", path];
    id result = nil;
    ZNKelWebScriptInterp *me = self;
    id raised = ZNGuard([&] {
        result = [me evaluate:text
                   interactor:interactor
                     debugger:debugger
                        scope:scope
                   otherFlags:flags];
    });
    if (raised)
        [[NSException
            exceptionWithName:[raised name]
                       reason:[NSString stringWithFormat:@"%@\n  file %@", [raised reason], path]
                     userInfo:[raised userInfo]] raise];
    return result;
}

- (id)getValueForVariableNamed:(NSString *)name inScope:(id)scope otherFlags:(unsigned int)flags {
    (void)flags;
    id resolved = frameworkScope(self, scope);
    if (![resolved hasKey:name])
        return nil;
    return [ZNObjCObject valueWithObjCObjectValue:[resolved valueForKey:name]];
}

- (void)setVariableNamed:(NSString *)name
                 inScope:(id)scope
                 toValue:(id)value
              otherFlags:(unsigned int)flags {
    (void)flags;
    id resolved = frameworkScope(self, scope);
    id object = [[self coerceValue:value] objCObjectValue];
    // A name seen from an outer scope is shadowed here, not overwritten.
    if (![resolved hasKey:name] || [[resolved parentScope] hasKey:name])
        ZNGuard([&] {
            [resolved declareKey:name
                            type:[[ZNKelWebScriptInterp classNMSType] objectType]
                    initialValue:nil];
        });
    [resolved takeValue:object forKey:name];
}

- (void)undeclareVariableNamed:(NSString *)name inScope:(id)scope {
    [frameworkScope(self, scope) undeclareKey:name];
}

- (void)linkVariableName:(NSString *)name typeEncoding:(const char *)type address:(void *)address {
    (void)name;
    (void)type;
    (void)address;
    [NSException raise:NSInvalidArgumentException
                format:@"[%@ %s] not supported", [self class], sel_getName(_cmd)];
}

- (void)unlinkVariableName:(NSString *)name {
    (void)name;
}

- (id)compileAndLoad:(NSString *)source scope:(id)scope otherFlags:(unsigned int)flags {
    (void)source;
    (void)scope;
    (void)flags;
    ZNAssertFailed(__FILE__, __LINE__);
    [NSException raise:NSInvalidArgumentException
                format:@"Should not call [%@ %s]", self, sel_getName(_cmd)];
    return nil;
}

- (id)invoke:(id)compiled
     arguments:(NSArray *)arguments
    interactor:(id)interactor
      debugger:(NSString *)debugger
         scope:(id)scope
    otherFlags:(unsigned int)flags {
    (void)compiled;
    (void)arguments;
    (void)interactor;
    (void)debugger;
    (void)scope;
    (void)flags;
    ZNAssertFailed(__FILE__, __LINE__);
    [NSException raise:NSInvalidArgumentException
                format:@"Should not call [%@ %s]", self, sel_getName(_cmd)];
    return nil;
}

- (id)_extendObject:(id)object withSourceCode:(NSString *)code {
    if (!object || class_isMetaClass(object_getClass(object)))
        [NSException raise:NSGenericException
                    format:@"%@ is not an instance", ZNId_ToString(object)];
    Class base = object_getClass(object);
    if (class_getName(base)[0] == '@')
        base = class_getSuperclass(base);
    // 64-bit addresses: the whole address, so that names never collide.
    NSString *name =
        [NSString stringWithFormat:@"%c%s@%lx", '@', class_getName(base), (unsigned long)object];
    Class cls = [[ZNKelWebScriptInterp classNMSScriptedObject]
        scriptedClassForString:code
                  scriptFlavor:[[ZNKelWebScriptInterp classWebScript] webScript]
                usingClassName:name
                superClassName:[NSString stringWithUTF8String:class_getName(base)]];
    ZNAssert(cls && [NSStringFromClass(cls) isEqual:name]);
    if (cls)
        object_setClass(object, cls);
    return object;
}

@end
