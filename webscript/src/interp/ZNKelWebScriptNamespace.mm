// Namespaces of the WebScript interpreter: a namespace is a variable of its
// parent's framework scope that holds a scope of its own.
#import <KelWebScript/ZNKelWebScriptInterp.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "KelWebScriptFramework.h"

namespace {
// Only the scope's own variables: a name seen from an enclosing scope is not
// a namespace inside this one.
bool ownsName(id scope, NSString *name) { return [[scope variableTypes] objectForKey:name] != nil; }
} // namespace

@implementation ZNKelWebScriptInterp (Namespace)

- (id)_getWebScriptScope:(id)scope {
    if (!scope || [scope isEqual:ZNScopeGlobal] || [scope isEqual:ZNScopeLocal])
        return _topScope;
    if (![scope isKindOfClass:[ZNNamespace class]])
        [NSException raise:NSGenericException format:@"illegal namespace %@", scope];
    ZNNamespace *ns = scope;
    id enclosing = [ns parent] ? [self _getWebScriptScope:[ns parent]] : _topScope;
    id value = ownsName(enclosing, [ns name]) ? [enclosing valueForKey:[ns name]] : nil;
    if (![value isKindOfClass:[ZNKelWebScriptInterp classNMSScope]])
        [NSException raise:NSGenericException
                    format:@"%@ is not a namespace", [ns fullNameSeparatedWith:@"."]];
    return value;
}

- (ZNNamespace *)getNamespaceNamed:(NSString *)name
                       inNamespace:(ZNNamespace *)parent
                            create:(BOOL)create {
    id enclosing = parent ? [self _getWebScriptScope:parent] : _topScope;
    if (ownsName(enclosing, name)) {
        if (![[enclosing valueForKey:name] isKindOfClass:[ZNKelWebScriptInterp classNMSScope]])
            [NSException raise:NSGenericException
                        format:@"%@ in %@ is not a namespace", name,
                               parent ? [parent fullNameSeparatedWith:@"."] : @"the global scope"];
    } else if (!create) {
        return nil;
    } else {
        id scope = [[[[ZNKelWebScriptInterp classNMSScope] allocWithZone:[enclosing zone]]
            initWithParentScope:enclosing] autorelease];
        [enclosing declareKey:name
                         type:[[ZNKelWebScriptInterp classNMSType] objectType]
                 initialValue:scope];
    }
    return [ZNNamespace namespaceWithName:name inNamespace:parent inInterp:self];
}

@end
