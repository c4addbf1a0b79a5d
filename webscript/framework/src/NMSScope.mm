// Variables of WebScript: one dictionary per scope, nil kept as the core's
// shared nil object.
#import <MultiScript/MultiScript.h>

#include "NMSLock.h"
#include "NMSScopePrivate.h"

#include <KelCore/ZNNil.h>

@interface NMSScope (Private)
- (NSMutableDictionary *)_variables;
- (NSMutableDictionary *)_types;
@end

namespace {
id stored(id value) { return value ? value : ZNNilObject; }
id loaded(id value) { return value == ZNNilObject ? nil : value; }
} // namespace

bool NMSScope_Lookup(NMSScope *scope, NSString *name, id *out) {
    for (NMSScope *s = scope; s; s = [s parentScope])
        if (id value = [[s _variables] objectForKey:name]) {
            *out = loaded(value);
            return true;
        }
    return false;
}

bool NMSScope_Assign(NMSScope *scope, NSString *name, id value) {
    for (NMSScope *s = scope; s; s = [s parentScope])
        if ([[s _variables] objectForKey:name]) {
            [[s _variables] setObject:stored(value) forKey:name];
            return true;
        }
    return false;
}

void NMSScope_Declare(NMSScope *scope, NSString *name, id value) {
    [[scope _variables] setObject:stored(value) forKey:name];
    [[scope _types] setObject:[NMSType objectType] forKey:name];
}

@implementation NMSType
+ (id)objectType {
    static NMSType *type = [[NMSType alloc] init];
    return type;
}
- (NSString *)description {
    return @"id";
}
@end

@implementation NMSDebugger
+ (id)defaultDebugger {
    static NMSDebugger *debugger = [[NMSDebugger alloc] init];
    return debugger;
}
@end

@implementation NMSScope

- (id)init {
    return [self initWithParentScope:nil];
}

- (id)initWithParentScope:(NMSScope *)parent {
    if ((self = [super init])) {
        _variables = [[NSMutableDictionary alloc] init];
        _types = [[NSMutableDictionary alloc] init];
        _parent = [parent retain];
    }
    return self;
}

- (void)dealloc {
    [_variables release];
    [_types release];
    [_parent release];
    [super dealloc];
}

- (NSMutableDictionary *)_variables {
    return _variables;
}

- (NSMutableDictionary *)_types {
    return _types;
}

- (NMSScope *)parentScope {
    return _parent;
}

- (NSDictionary *)variableTypes {
    nms::Locked hold;
    return [[_types copy] autorelease];
}

- (BOOL)hasKey:(NSString *)key {
    id ignored;
    nms::Locked hold;
    return key && NMSScope_Lookup(self, key, &ignored);
}

- (id)valueForKey:(NSString *)key {
    id value = nil;
    nms::Locked hold;
    if (key)
        NMSScope_Lookup(self, key, &value);
    return [[value retain] autorelease];
}

- (void)takeValue:(id)value forKey:(NSString *)key {
    if (!key)
        [NSException raise:NSInvalidArgumentException format:@"nil variable name"];
    nms::Locked hold;
    if (!NMSScope_Assign(self, key, value))
        NMSScope_Declare(self, key, value);
}

- (void)declareKey:(NSString *)key type:(id)type initialValue:(id)value {
    if (!key)
        [NSException raise:NSInvalidArgumentException format:@"nil variable name"];
    NSMutableDictionary *variables = _variables, *types = _types;
    nms::locked([&] {
        if ([variables objectForKey:key])
            [NSException raise:NMSScriptException format:@"variable \"%@\" declared twice", key];
        [variables setObject:stored(value) forKey:key];
        [types setObject:type ? type : [NMSType objectType] forKey:key];
    });
}

- (void)undeclareKey:(NSString *)key {
    if (!key)
        return;
    nms::Locked hold;
    [_variables removeObjectForKey:key];
    [_types removeObjectForKey:key];
}

- (NMSScope *)globalScope {
    NMSScope *scope = self;
    while (scope->_parent)
        scope = scope->_parent;
    return scope;
}

@end
