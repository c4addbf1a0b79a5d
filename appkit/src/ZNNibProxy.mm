// Nib proxies: stand in a nib for an object made when the nib loads
// (a dictionary, or an interpreter in ZNInterpNibProxy.mm).
#include "KelAppKitPrivate.h"

#import <KelAppKit/ZNNibObjects.h>

#include <KelCore/ZNLog.h>

@implementation ZNNibProxy

+ (void)initialize {
    KelAppKit_Init();
}

- (id)createRealObject {
    ZNAssert(!"a subclass creates the real object");
    return nil;
}

- (id)createRealObjectIfNeeded {
    if (!_realObject)
        _realObject = [[self createRealObject] retain];
    return _realObject;
}

- (id)realObject {
    return _realObject;
}

- (void)setRealObject:(id)object {
    [object retain];
    [_realObject release];
    _realObject = object;
}

- (id)nibInstantiate {
    return [self createRealObjectIfNeeded];
}

- (NSMethodSignature *)methodSignatureForSelector:(SEL)selector {
    NSMethodSignature *own = [super methodSignatureForSelector:selector];
    if (own)
        return own;
    id real = [self createRealObjectIfNeeded];
    return [real respondsToSelector:selector] ? [real methodSignatureForSelector:selector] : nil;
}

- (void)forwardInvocation:(NSInvocation *)invocation {
    id real = [self createRealObjectIfNeeded];
    if ([real respondsToSelector:[invocation selector]])
        [invocation invokeWithTarget:real];
    else
        [self doesNotRecognizeSelector:[invocation selector]];
}

- (id)initWithCoder:(NSCoder *)coder {
    if (!(self = [self init]))
        return nil;
    id real =
        [coder allowsKeyedCoding] ? [coder decodeObjectForKey:@"realObject"] : [coder decodeObject];
    [self setRealObject:real];
    return self;
}

- (void)encodeWithCoder:(NSCoder *)coder {
    if ([coder allowsKeyedCoding])
        [coder encodeObject:_realObject forKey:@"realObject"];
    else
        [coder encodeObject:_realObject];
}

- (void)resetClass {
}

- (void)setClassName:(NSString *)name {
    (void)name;
}

- (NSString *)className {
    return nil;
}

- (NSString *)nibPath {
    NSString *path = [NSBundle currentNibPath];
    ZNAssert(path != nil);
    return path;
}

- (void)dealloc {
    [_realObject release];
    [super dealloc];
}

@end

@implementation ZNDictionaryNibProxy

- (id)createRealObject {
    return [[[NSMutableDictionary allocWithZone:[self zone]] init] autorelease];
}

- (NSString *)className {
    return @"NSMutableDictionary";
}

- (id)imageForViewer {
    return ZNImage_ForClass([ZNKelAppKit class], @"ZNDictionary");
}

@end
