/*
 * ZNNamespace: a named scope inside one interpreter, nested in a parent
 * namespace.  Languages create them for their own scopes and may attach
 * their native scope object as user data.
 */
#ifndef KELCORE_ZNNAMESPACE_H
#define KELCORE_ZNNAMESPACE_H

#import <KelCore/ZNObject.h>

@class NSString, ZNInterp;

@interface ZNNamespace : ZNObject {
    ZNInterp *_interp;    /* not retained */
    ZNNamespace *_parent; /* retained; nil at the top level */
    NSString *_name;
    id _userData; /* retained */
    void *_reserved;
}

+ (id)namespaceWithName:(NSString *)name
            inNamespace:(ZNNamespace *)parent
               inInterp:(ZNInterp *)interp;
/* With a parent, the interpreter is the parent's. */
- (id)initWithName:(NSString *)name inNamespace:(ZNNamespace *)parent inInterp:(ZNInterp *)interp;

- (ZNInterp *)interp;
- (ZNNamespace *)parent;
- (NSString *)name;
- (id)userData;
- (void)setUserData:(id)userData;

/* The names from the top-level namespace down to the receiver, joined by the separator. */
- (NSString *)fullNameSeparatedWith:(NSString *)separator;
@end

#endif
