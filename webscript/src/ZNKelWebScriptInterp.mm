// ZNKelWebScriptInterp: evaluation, variables and completeness of WebScript
// text, through the framework's classes reached by name.
#import <KelWebScript/ZNKelWebScriptInterp.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#import <KelCore/ZNObjC.h>

#include <string>

// What the bridge sends to the framework's objects.
@interface NSObject (KelWebScriptFramework)
+ (id)webScript;
+ (id)objectType;
- (BOOL)supportsScriptedClassRepresentation;
- (id)theGlobalScope;
- (id)parser;
- (void)setString:(NSString *)string;
- (id)parse:(NSString *)rule;
- (id)executeInScope:(id)scope debugger:(id)debugger;
- (BOOL)hasKey:(NSString *)key;
- (id)parentScope;
- (void)takeValue:(id)value forKey:(NSString *)key;
- (void)declareKey:(NSString *)key type:(id)type initialValue:(id)value;
@end

namespace {
ZNKelWebScriptInterp *sDefault; // retained for the process

Class frameworkClass(const char *name) {
    [ZNKelWebScriptInterp loadMultiScript];
    Class cls = objc_lookUpClass(name);
    if (!cls)
        [NSException raise:NSGenericException format:@"MultiScript has no class %s", name];
    return cls;
}

id unwrap(ZNInterp *interp, id value) { return [[interp coerceValue:value] objCObjectValue]; }

void requireTopScope(id scope) {
    if (scope)
        [NSException raise:NSGenericException format:@"WebScript namespaces are not supported"];
}
} // namespace

@implementation ZNKelWebScriptInterp

+ (void)initialize {
    if (self != [ZNKelWebScriptInterp class])
        return;
    KelCore_Init();
    [ZNInterp registerLanguageClass:self];
}

+ (void)loadMultiScript {
    if (objc_lookUpClass("WebScript"))
        return;
    NSMutableArray *paths = [NSMutableArray array];
    NSString *core = ZNConfig_LibraryPath("Frameworks/KelCore.framework", [ZNInterp class]);
    if (core)
        [paths addObject:[[core stringByDeletingLastPathComponent]
                             stringByAppendingPathComponent:@"MultiScript.framework"]];
    NSString *root = ZNConfig_LibraryPath("Frameworks/MultiScript.framework", Nil);
    if (root)
        [paths addObject:root];
    NSArray *local =
        NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSLocalDomainMask, YES);
    if ([local count])
        [paths addObject:[[local objectAtIndex:0]
                             stringByAppendingPathComponent:@"Frameworks/MultiScript.framework"]];
    NSString *tried = @"MultiScript.framework";
    for (NSUInteger i = 0; i < [paths count]; i++) {
        tried = [paths objectAtIndex:i];
        NSBundle *bundle = [NSBundle bundleWithPath:tried];
        if (bundle && [bundle load] && objc_lookUpClass("WebScript"))
            return;
    }
    [NSException raise:NSGenericException format:@"Could not load %@", tried];
}

+ (Class)classWebScript {
    return frameworkClass("WebScript");
}

+ (NSString *)languageName {
    return @"WebScript";
}

- (NSString *)languageName {
    return @"WebScript";
}

- (NSString *)languageVersionName {
    return @"WebScript 1.0";
}

+ (Class)interpValueClass {
    return [ZNObjCObject class];
}

+ (struct ZNLang *)_languageTable {
    return ZNLang_ObjC;
}

- (struct ZNLang *)_languageTable {
    return ZNLang_ObjC;
}

+ (id)getDefaultInterp {
    if (!sDefault)
        sDefault = [[self alloc] init];
    return sDefault;
}

- (id)init {
    if ((self = [super init])) {
        id webScript = [[ZNKelWebScriptInterp classWebScript] webScript];
        if (![webScript supportsScriptedClassRepresentation])
            ZNWarning("internal check: the framework has no scripted classes");
        _topScope = [[webScript theGlobalScope] retain];
    }
    return self;
}

- (void)dealloc {
    [_topScope release];
    [super dealloc];
}

- (BOOL)isDead {
    return _topScope == nil;
}

- (id)currentScope {
    return nil;
}

- (id)evaluate:(NSString *)source
    interactor:(id)interactor
      debugger:(NSString *)debugger
         scope:(id)scope
    otherFlags:(unsigned int)flags {
    (void)debugger;
    (void)flags;
    requireTopScope(scope);
    id parser = [[[ZNKelWebScriptInterp classWebScript] webScript] parser];
    [parser setString:source ? source : @""];
    id statements = [parser parse:@"Statements"];
    id saved = _interactor;
    _interactor = interactor;
    id result = nil;
    id top = _topScope;
    id raised = ZNGuard([&] { result = [statements executeInScope:top debugger:nil]; });
    _interactor = saved;
    if (raised)
        ZNException_Reraise(raised);
    return [ZNObjCObject valueWithObjCObjectValue:result];
}

// The core turns texts that begin with "[" into objects through this: the
// plain object, not a value.
- (id)evalString:(NSString *)source {
    return [[self evaluate:source interactor:nil debugger:nil scope:nil
                otherFlags:0] objCObjectValue];
}

- (id)evaluateFile:(NSString *)path
        interactor:(id)interactor
          debugger:(NSString *)debugger
             scope:(id)scope
        otherFlags:(unsigned int)flags {
    NSString *text = [NSString stringWithContentsOfFile:path];
    if (!text)
        [NSException raise:NSGenericException format:@"cannot read %@", path];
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
        [NSException raise:[raised name] format:@"%@\n  file %@", [raised reason], path];
    return result;
}

- (id)getValueForVariableNamed:(NSString *)name inScope:(id)scope otherFlags:(unsigned int)flags {
    (void)flags;
    requireTopScope(scope);
    if (![_topScope hasKey:name])
        return nil;
    return [ZNObjCObject valueWithObjCObjectValue:[_topScope valueForKey:name]];
}

- (void)setVariableNamed:(NSString *)name
                 inScope:(id)scope
                 toValue:(id)value
              otherFlags:(unsigned int)flags {
    (void)flags;
    requireTopScope(scope);
    id object = unwrap(self, value);
    id top = _topScope;
    if (![top hasKey:name])
        ZNGuard([&] {
            [top declareKey:name type:[objc_lookUpClass("NMSType") objectType] initialValue:nil];
        });
    [_topScope takeValue:object forKey:name];
}

+ (BOOL)isExpressionComplete:(NSString *)text {
    NSData *bytes = [text dataUsingEncoding:NSUTF8StringEncoding];
    const char *p = static_cast<const char *>([bytes bytes]);
    size_t n = [bytes length];
    long depth = 0;
    for (size_t i = 0; i < n; i++) {
        char c = p[i];
        if (c == '"') {
            for (i++; i < n && p[i] != '"'; i++)
                if (p[i] == '\\')
                    i++;
            if (i >= n)
                return NO;
        } else if (c == '/' && i + 1 < n && p[i + 1] == '/') {
            while (i < n && p[i] != '\n')
                i++;
        } else if (c == '/' && i + 1 < n && p[i + 1] == '*') {
            size_t end = i + 2;
            while (end + 1 < n && !(p[end] == '*' && p[end + 1] == '/'))
                end++;
            if (end + 1 >= n)
                return NO;
            i = end + 1;
        } else if (c == '(' || c == '[' || c == '{') {
            depth++;
        } else if (c == ')' || c == ']' || c == '}') {
            depth--;
        }
    }
    return depth <= 0;
}

- (BOOL)isExpressionComplete:(NSString *)text {
    return [ZNKelWebScriptInterp isExpressionComplete:text];
}

@end
