// Namespaces: named scopes of an interpreter, and the resolution of a dotted
// name into a namespace and its last component.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNNamespace.h>

#include "interp/ZNInterpPrivate.h"

@implementation ZNNamespace

+ (id)namespaceWithName:(NSString *)name
            inNamespace:(ZNNamespace *)parent
               inInterp:(ZNInterp *)interp {
    return [[[self alloc] initWithName:name inNamespace:parent inInterp:interp] autorelease];
}

- (id)initWithName:(NSString *)name inNamespace:(ZNNamespace *)parent inInterp:(ZNInterp *)interp {
    if (!(self = [super init]))
        return nil;
    _name = [name copy];
    _parent = [parent retain];
    if (parent) {
        _interp = [parent interp];
        ZNAssert(interp == nil || interp == _interp);
    } else {
        _interp = interp;
        ZNAssert(interp != nil);
    }
    return self;
}

- (void)dealloc {
    [_name release];
    [_parent release];
    [_userData release];
    [super dealloc];
}

- (ZNInterp *)interp {
    return _interp;
}

- (ZNNamespace *)parent {
    return _parent;
}

- (NSString *)name {
    return _name;
}

- (id)userData {
    return _userData;
}

- (void)setUserData:(id)userData {
    [userData retain];
    [_userData release];
    _userData = userData;
}

- (NSString *)fullNameSeparatedWith:(NSString *)separator {
    ZNAssert([separator isKindOfClass:[NSString class]]);
    if (!_parent)
        return _name;
    return [NSString
        stringWithFormat:@"%@%@%@", [_parent fullNameSeparatedWith:separator], separator, _name];
}

@end

@implementation ZNInterp (Namespace)

+ (NSString *)namespaceSeparator {
    return @".";
}

- (ZNNamespace *)getNamespaceNamed:(NSString *)name
                       inNamespace:(ZNNamespace *)parent
                            create:(BOOL)create {
    (void)name, (void)parent, (void)create;
    ZNInterp_RaiseSubclassResponsibility(self, _cmd);
    return nil;
}

- (void)deleteNamespace:(ZNNamespace *)ns {
    (void)ns;
    ZNInterp_RaiseSubclassResponsibility(self, _cmd);
}

- (ZNNamespace *)_getNamespaceForKey:(NSString *)key
                       lastComponent:(NSString **)last
                              create:(BOOL)create {
    ZNAssert([key isKindOfClass:[NSString class]]);
    if (![key isKindOfClass:[NSString class]])
        return nil;
    NSString *separator = [[self class] namespaceSeparator];
    NSArray *components = [key componentsSeparatedByString:separator];
    NSUInteger count = [components count];
    if (last) {
        if (count <= 1)
            return nil;
        *last = [components lastObject];
        count--;
    } else if (count == 0) {
        return nil;
    }
    ZNNamespace *ns = nil;
    for (NSUInteger i = 0; i < count; i++) {
        ns = [self getNamespaceNamed:[components objectAtIndex:i] inNamespace:ns create:create];
        if (!ns)
            [NSException raise:NSGenericException
                        format:@"no namespace %@", [components componentsJoinedByString:separator]];
    }
    return ns;
}

@end
