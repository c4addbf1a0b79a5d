#import "InterpFakes.h"

#include <KelCore/ZNException.h>

@implementation InterpFakeValue
- (id)initForObject:(id)object flags:(unsigned int)flags {
    (void)flags;
    if ((self = [super init]))
        _object = [object retain];
    return self;
}
- (id)objectValueWithFlags:(unsigned int)flags {
    (void)flags;
    return _object;
}
- (NSString *)representation {
    return [_object description];
}
- (void)dealloc {
    [_object release];
    [super dealloc];
}
@end

static InterpFakeLang *fakeDefault = nil;

@implementation InterpFakeLang
+ (NSString *)languageName {
    return @"Perl";
}
+ (Class)interpValueClass {
    return [InterpFakeValue class];
}
+ (id)getDefaultInterp {
    if (!fakeDefault)
        fakeDefault = [[self alloc] init];
    return fakeDefault;
}
+ (BOOL)isExpressionComplete:(NSString *)text {
    int depth = 0;
    NSUInteger i;
    for (i = 0; i < [text length]; i++) {
        unichar c = [text characterAtIndex:i];
        depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    }
    return depth <= 0;
}
- (id)init {
    if ((self = [super init])) {
        _variables = [[NSMutableDictionary alloc] init];
        _namespaces = [[NSMutableDictionary alloc] init];
    }
    return self;
}
- (void)dealloc {
    [_variables release];
    [_namespaces release];
    [super dealloc];
}
- (NSDictionary *)variables {
    return _variables;
}
static NSString *keyFor(NSString *name, ZNNamespace *scope) {
    return scope ? [NSString stringWithFormat:@"%@/%@", [scope fullNameSeparatedWith:@"."], name]
                 : name;
}
- (ZNNamespace *)getNamespaceNamed:(NSString *)name
                       inNamespace:(ZNNamespace *)parent
                            create:(BOOL)create {
    NSString *full =
        parent ? [NSString stringWithFormat:@"%@.%@", [parent fullNameSeparatedWith:@"."], name]
               : name;
    ZNNamespace *ns = [_namespaces objectForKey:full];
    if (!ns && create) {
        ns = [ZNNamespace namespaceWithName:name inNamespace:parent inInterp:self];
        [_namespaces setObject:ns forKey:full];
    }
    return ns;
}
- (id)evaluate:(NSString *)source
    interactor:(id)interactor
      debugger:(NSString *)debugger
         scope:(id)scope
    otherFlags:(unsigned int)flags {
    (void)interactor, (void)debugger, (void)flags;
    [lastSource release];
    lastSource = [source copy];
    lastScope = scope;
    selfDuringEvaluation = [[_variables objectForKey:@"self"] objectValueWithFlags:0];
    if ([source isEqualToString:@"raise"])
        [NSException raise:ZNInterpErrorException format:@"script failed"];
    return [InterpFakeValue valueForObject:source flags:0];
}
- (id)evaluateFile:(NSString *)path
        interactor:(id)interactor
          debugger:(NSString *)debugger
             scope:(id)scope
        otherFlags:(unsigned int)flags {
    (void)interactor, (void)debugger, (void)flags;
    [lastPath release];
    lastPath = [path copy];
    lastScope = scope;
    return [InterpFakeValue valueForObject:path flags:0];
}
- (id)getValueForVariableNamed:(NSString *)name inScope:(id)scope otherFlags:(unsigned int)flags {
    (void)flags;
    id value = [_variables objectForKey:keyFor(name, scope)];
    if (!value)
        [NSException raise:ZNInterpErrorException format:@"no variable %@", name];
    return value;
}
- (void)setVariableNamed:(NSString *)name
                 inScope:(id)scope
                 toValue:(id)value
              otherFlags:(unsigned int)flags {
    (void)flags;
    if (value)
        [_variables setObject:value forKey:keyFor(name, scope)];
    else
        [_variables removeObjectForKey:keyFor(name, scope)];
}
@end

@implementation InterpFakeNoDefault
+ (NSString *)languageName {
    return @"Tcl";
}
@end

@implementation InterpFakeWindow
- (void)displayIfNeeded {
    displays++;
}
@end

@implementation InterpFakeInteractor
- (id)init {
    if ((self = [super init])) {
        printed = [[NSMutableString alloc] init];
        window = [[InterpFakeWindow alloc] init];
    }
    return self;
}
- (void)dealloc {
    [printed release];
    [lastPrompt release];
    [reply release];
    [window release];
    [super dealloc];
}
- (void)printOut:(NSString *)string {
    [printed appendString:string];
}
- (NSString *)readLineWithPrompt:(NSString *)prompt
                             and:(NSString *)other
                     defaultText:(NSString *)text {
    (void)other, (void)text;
    [lastPrompt release];
    lastPrompt = [prompt copy];
    return reply;
}
- (id)window {
    return window;
}
@end
