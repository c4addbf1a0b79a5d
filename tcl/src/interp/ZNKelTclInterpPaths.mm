// Library path, slave interpreters and namespaces of ZNKelTclInterp.
#import <Foundation/Foundation.h>

#include "interp/KelTclPrivate.h"
#import "interp/ZNKelTclInterpPrivate.h"
#import "convert/KelTclConvert.h"
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNNamespace.h>
#import <KelTcl/ZNKelTclInterp.h>
#import <KelTcl/ZNTclObject.h>

#include <string>

namespace {

const char *PathText(id object) {
    const char *c = [[object description] UTF8String];
    return c ? c : "";
}

// auto_path is changed by list operations, so blanks and braces in
// directory names need no quoting of ours.
Tcl_Obj *NewPathList(NSArray *directories) {
    Tcl_Obj *list = Tcl_NewListObj(0, NULL);
    for (NSUInteger i = 0; i < [directories count]; i++)
        Tcl_ListObjAppendElement(
            NULL, list, KelTcl_NewStringObjFromString([[directories objectAtIndex:i] description]));
    return list;
}

} // namespace

@implementation ZNKelTclInterp (LibraryPath)

- (NSArray *)libPath {
    if (!_interp)
        return nil;
    Tcl_Obj *value = Tcl_GetVar2Ex(_interp, "auto_path", NULL, TCL_GLOBAL_ONLY);
    if (!value) {
        ZNAssertFailed(__FILE__, __LINE__);
        return nil;
    }
    int count = 0;
    Tcl_Obj **items = NULL;
    if (!*Tcl_GetString(value) || Tcl_ListObjGetElements(NULL, value, &count, &items) != TCL_OK)
        return nil;
    NSMutableArray *paths = [NSMutableArray arrayWithCapacity:count];
    for (int i = 0; i < count; i++) {
        [paths addObject:KelTcl_StringFromObj(items[i])];
    }
    return paths;
}

// auto_reset runs first, while the old path still holds Tcl's library: it
// unloads what was autoloaded, itself among them, and is autoloaded again
// for the next change.  A path without Tcl's library (one set earlier)
// cannot autoload it: it is then read from the library directly.
static NSString *const kAutoReset =
    @"if {[namespace which -command ::auto_reset] eq {} &&"
    @" ([namespace which -command ::auto_load] eq {} || ![::auto_load ::auto_reset])} {"
    @" ::source [::file join [::info library] auto.tcl] }\n"
    @"::auto_reset";

- (void)_setAutoPath:(Tcl_Obj *)list {
    Tcl_IncrRefCount(list);
    id failure = ZNGuard([&] { [self evalString:kAutoReset]; });
    Tcl_Obj *set =
        Tcl_SetVar2Ex(_interp, "auto_path", NULL, list, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
    Tcl_DecrRefCount(list);
    if (failure)
        ZNException_Reraise(failure);
    if (!set)
        [self _raiseTclError:TCL_ERROR];
}

- (void)addToLibPath:(NSString *)directory {
    [super addToLibPath:directory];
    if (!_interp || !directory)
        return;
    Tcl_Obj *old = Tcl_GetVar2Ex(_interp, "auto_path", NULL, TCL_GLOBAL_ONLY);
    Tcl_Obj *list = old ? Tcl_DuplicateObj(old) : Tcl_NewListObj(0, NULL);
    if (Tcl_ListObjAppendElement(
            _interp, list, KelTcl_NewStringObjFromString([directory description])) != TCL_OK) {
        Tcl_IncrRefCount(list);
        Tcl_DecrRefCount(list);
        [self _raiseTclError:TCL_ERROR];
    }
    [self _setAutoPath:list];
}

- (void)setLibPath:(NSArray *)directories {
    [super setLibPath:directories];
    if (_interp)
        [self _setAutoPath:NewPathList(directories)];
}

@end

@implementation ZNKelTclInterp (Slaves)

- (Tcl_Interp *)slaveTclInterpWithPath:(NSString *)path {
    return _interp ? Tcl_GetSlave(_interp, PathText(path)) : NULL;
}

- (id)slaveInterpWithPath:(NSString *)path {
    Tcl_Interp *slave = [self slaveTclInterpWithPath:path];
    return slave ? [ZNKelTclInterp interpForTclInterp:slave] : nil;
}

- (Tcl_Interp *)masterTclInterp {
    return _interp ? Tcl_GetMaster(_interp) : NULL;
}

- (id)masterInterp {
    Tcl_Interp *master = [self masterTclInterp];
    return master ? [ZNKelTclInterp interpForTclInterp:master] : nil;
}

- (NSString *)pathForSlaveInterp:(ZNKelTclInterp *)slave {
    if (!_interp || ![slave tclInterp])
        return nil;
    if (Tcl_GetInterpPath(_interp, [slave tclInterp]) != TCL_OK)
        return nil;
    NSString *path = [NSString stringWithUTF8String:Tcl_GetStringResult(_interp)];
    Tcl_ResetResult(_interp);
    return path;
}

- (id)createSlave:(NSString *)name safe:(BOOL)safe {
    if (!_interp)
        return nil;
    Tcl_Interp *slave = Tcl_CreateSlave(_interp, PathText(name), safe ? 1 : 0);
    if (!slave)
        return nil;
    return [[[[self class] allocWithZone:[self zone]] initWithTclInterp:slave] autorelease];
}

@end

@implementation ZNKelTclInterp (Namespace)

- (ZNNamespace *)getNamespaceNamed:(NSString *)name
                       inNamespace:(ZNNamespace *)parent
                            create:(BOOL)create {
    if (!_interp || !name)
        return nil;
    std::string full = "::";
    if (parent)
        full += std::string(PathText([parent fullNameSeparatedWith:@"::"])) + "::";
    full += PathText(name);
    if (!Tcl_FindNamespace(_interp, full.c_str(), NULL, TCL_GLOBAL_ONLY)) {
        if (!create)
            return nil;
        if (!Tcl_CreateNamespace(_interp, full.c_str(), NULL, NULL))
            [self _raiseTclError:TCL_ERROR];
    }
    return [ZNNamespace namespaceWithName:name inNamespace:parent inInterp:self];
}

- (Tcl_Namespace *)_getTclNamespace:(ZNNamespace *)ns {
    if (!_interp)
        return NULL;
    if (!ns)
        return Tcl_GetGlobalNamespace(_interp);
    std::string full = std::string("::") + PathText([ns fullNameSeparatedWith:@"::"]);
    return Tcl_FindNamespace(_interp, full.c_str(), NULL, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
}

@end
