// Key-value connectors: when a nib loads, store one of its objects under a
// key in another (an interpreter's variable, an object's value or extra
// variable).  Failures are warnings; the nib still loads.
#include "KelAppKitPrivate.h"

#import <AppKit/NSControl.h>
#import <KelAppKit/ZNNibObjects.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNKeyValueCoding.h>
#include <KelCore/ZNLog.h>

namespace {
const char *text(id object) { return [[object description] UTF8String]; }

id exceptionName(id raised) {
    return [raised isKindOfClass:[NSException class]] ? [raised name]
                                                      : NSStringFromClass([raised class]);
}

id exceptionReason(id raised) {
    return [raised isKindOfClass:[NSException class]] ? [raised reason] : [raised description];
}

id realObject(id object) {
    return [object isKindOfClass:[ZNNibProxy class]] ? [object nibInstantiate] : object;
}
} // namespace

@interface ZNKeyValueIBConnector ()
- (void)_connectWithLabel:(const char *)kind;
@end

@implementation ZNKeyValueIBConnector

+ (void)initialize {
    if (self != [ZNKeyValueIBConnector class])
        return;
    KelAppKit_Init();
    [self setVersion:500];
}

+ (void)setTargetActionForObject:(id)object {
    const SEL needed[] = {@selector(action), @selector(target), @selector(action:),
                          @selector(setAction:), @selector(setTarget:)};
    for (SEL sel : needed)
        if (![object respondsToSelector:sel])
            return;
    id raised = ZNGuard([&] {
        bool hasDouble = [object respondsToSelector:@selector(doubleAction)];
        SEL doubleAction = hasDouble ? [object doubleAction] : NULL;
        if ([object target] || [object action] || doubleAction)
            return;
        [object setTarget:object];
        [object setAction:@selector(action:)];
        if ([object respondsToSelector:@selector(setDoubleAction:)])
            [object setDoubleAction:@selector(doubleAction:)];
    });
    if (raised)
        ZNWarning("[%s]: %s\n  (while setting target and action for \"%s\")",
                  text(exceptionName(raised)), text(exceptionReason(raised)), text(object));
}

- (NSString *)keyName {
    return _tag;
}

- (void)setKeyName:(NSString *)name {
    NSString *old = _tag;
    _tag = [name isKindOfClass:[NSString class]] ? [name copy] : nil;
    [old release];
}

- (NSString *)label {
    return _tag;
}

- (void)setLabel:(NSString *)label {
    [self setKeyName:label];
}

- (id)nibInstantiate {
    [self setSource:realObject(_src)];
    [self setDestination:realObject(_dst)];
    return self;
}

- (void)replaceObject:(id)old withObject:(id)replacement {
    if (_src == old)
        [self setSource:replacement];
    else if (_dst == old)
        [self setDestination:replacement];
}

- (void)_connectWithLabel:(const char *)kind {
    ZNAssert(_src != nil);
    ZNAssert(_dst != nil);
    ZNAssert(_tag != nil);
    [self nibInstantiate];
    id source = _src, destination = _dst;
    NSString *key = _tag;
    if (!kind[0] && [source isKindOfClass:[ZNInterp class]])
        [ZNKeyValueIBConnector setTargetActionForObject:destination];
    ZNAssert([source respondsToSelector:@selector(znTakeValue:forKey:)]);
    id raised = ZNGuard([&] { [source znTakeValue:destination forKey:key]; });
    if (raised)
        ZNWarning("[%s]: %s\n   (while connecting %s%s to %s for \"%s\")",
                  text(exceptionName(raised)), text(exceptionReason(raised)), kind,
                  [ZNId_ToString(destination) UTF8String], [ZNId_ToString(source) UTF8String],
                  key ? [key UTF8String] : "(null)");
}

- (void)establishConnection {
    [self _connectWithLabel:""];
}

- (id)initWithCoder:(NSCoder *)coder {
    if (!(self = [self init]))
        return nil;
    bool keyed = [coder allowsKeyedCoding];
    [self setSource:keyed ? [coder decodeObjectForKey:@"NSSource"] : [coder decodeObject]];
    [self
        setDestination:keyed ? [coder decodeObjectForKey:@"NSDestination"] : [coder decodeObject]];
    [self setKeyName:keyed ? [coder decodeObjectForKey:@"NSLabel"] : [coder decodeObject]];
    return self;
}

- (void)encodeWithCoder:(NSCoder *)coder {
    if ([coder allowsKeyedCoding]) {
        [coder encodeObject:_src forKey:@"NSSource"];
        [coder encodeObject:_dst forKey:@"NSDestination"];
        [coder encodeObject:_tag forKey:@"NSLabel"];
        return;
    }
    [coder encodeObject:_src];
    [coder encodeObject:_dst];
    [coder encodeObject:_tag];
}

@end

@implementation ZNXvarIBConnector

- (void)establishConnection {
    [self _connectWithLabel:"xvar "];
}

@end

@implementation NSObject (ZNAction)

- (void)action:(id)sender {
    (void)sender;
}

- (void)doubleAction:(id)sender {
    (void)sender;
}

@end
