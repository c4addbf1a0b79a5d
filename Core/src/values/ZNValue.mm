// ZNValue's registry of named value types and the abstract ZNInterpValue.
#import <Foundation/Foundation.h>

#include <KelCore/ZNValue.h>

#include <objc/runtime.h>

namespace {

// Class name -> (value-type name -> signature).  Never freed.
NSMutableDictionary *valueTypeRegistry() {
    static NSMutableDictionary *types = [[NSMutableDictionary alloc] init];
    return types;
}

NSString *classKey(Class cls) { return [NSString stringWithUTF8String:class_getName(cls)]; }

ZN_NORETURN void subclassResponsibility(id receiver, SEL selector) {
    [NSException
         raise:NSInvalidArgumentException
        format:@"*** Subclass responsibility: -[%@ %s]", [receiver class], sel_getName(selector)];
    __builtin_unreachable();
}

} // namespace

@implementation ZNValue

+ (void)initialize {
    valueTypeRegistry();
}

+ (void)addValueType:(NSString *)name signature:(NSString *)signature {
    if (!name || !signature)
        return;
    NSMutableDictionary *all = valueTypeRegistry();
    NSString *key = classKey(self);
    NSMutableDictionary *own = [all objectForKey:key];
    if (!own) {
        own = [NSMutableDictionary dictionary];
        [all setObject:own forKey:key];
    }
    [own setObject:signature forKey:name];
}

+ (NSDictionary *)valueTypes {
    NSMutableDictionary *result = [NSMutableDictionary dictionary];
    NSMutableDictionary *all = valueTypeRegistry();
    // From the receiver upwards: a superclass's entry wins over its subclass's.
    for (Class cls = self; cls; cls = class_getSuperclass(cls)) {
        NSDictionary *own = [all objectForKey:classKey(cls)];
        if (own)
            [result addEntriesFromDictionary:own];
    }
    return result;
}

+ (NSDictionary *)allValueTypes {
    NSMutableDictionary *result = [NSMutableDictionary dictionary];
    NSMutableDictionary *all = valueTypeRegistry();
    NSEnumerator *e = [all objectEnumerator];
    for (NSDictionary *own = [e nextObject]; own; own = [e nextObject])
        [result addEntriesFromDictionary:own];
    return result;
}

- (NSDictionary *)valueTypes {
    return [[self class] valueTypes];
}

- (NSString *)preferredValueType {
    return nil;
}

- (BOOL)isValidValueType:(NSString *)name {
    (void)name;
    return NO;
}

@end

@implementation ZNInterpValue

- (id)initForObject:(id)object flags:(unsigned int)flags {
    (void)object, (void)flags;
    subclassResponsibility(self, _cmd);
}

- (id)objectValueWithFlags:(unsigned int)flags {
    (void)flags;
    subclassResponsibility(self, _cmd);
}

- (id)initForString:(NSString *)string {
    (void)string;
    subclassResponsibility(self, _cmd);
}

- (NSString *)representation {
    subclassResponsibility(self, _cmd);
}

- (id)initForDatumType:(const char *)type atAddress:(void *)address flags:(unsigned int)flags {
    (void)type, (void)address, (void)flags;
    subclassResponsibility(self, _cmd);
}

- (void)storeAsDatumType:(const char *)type atAddress:(void *)address flags:(unsigned int)flags {
    (void)type, (void)address, (void)flags;
    subclassResponsibility(self, _cmd);
}

- (id)objectValue {
    return [self objectValueWithFlags:0];
}

+ (id)valueForObject:(id)object flags:(unsigned int)flags {
    return [[[self alloc] initForObject:object flags:flags] autorelease];
}

+ (id)valueForString:(NSString *)string {
    return [[[self alloc] initForString:string] autorelease];
}

+ (id)valueForDatumType:(const char *)type atAddress:(void *)address flags:(unsigned int)flags {
    return [[[self alloc] initForDatumType:type atAddress:address flags:flags] autorelease];
}

@end
