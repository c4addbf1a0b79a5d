/*
 * ZNKelTclInterp: the Tcl language's interpreter object.  Each wrapped
 * Tcl_Interp has exactly one; Tcl allows many per process, masters and
 * slaves among them.
 */
#ifndef KELTCL_ZNKELTCLINTERP_H
#define KELTCL_ZNKELTCLINTERP_H

#include <tcl.h>
#import <KelCore/ZNInterp.h>

@class ZNNamespace, NSArray, NSString;

@interface ZNKelTclInterp : ZNInterp {
    Tcl_Interp *_interp; /* NULL once the Tcl interpreter is gone */
    unsigned int _flags;
    void *_reserved;
}

+ (NSString *)languageVersionName;
+ (NSString *)lookupObjectNameCommand:(NSString *)name;
/* The live object wrapping `interp`, or nil. */
+ (id)_interpForTclInterp:(Tcl_Interp *)interp;
/* The object wrapping `interp`, made when missing; nil for NULL. */
+ (id)interpForTclInterp:(Tcl_Interp *)interp;
+ (void)setDefaultInterp:(ZNKelTclInterp *)interp;
+ (id)defaultInterp;

- (id)initWithTclInterp:(Tcl_Interp *)interp;
- (Tcl_Interp *)tclInterp;
- (void)_dealloc;
- (void)_addInterp;
- (void)_removeInterp;

- (int)keltclPreInit;
- (int)keltclInit;
- (int)keltclPostInit;
- (int)keltclAppInit;

- (NSString *)shortDescription;
@end

@interface ZNKelTclInterp (Evaluation)
/* The interpreter's result as a ZNTclObject. */
- (id)result;
- (void)linkVariableName:(NSString *)name typeEncoding:(const char *)type address:(void *)address;
- (void)unlinkVariableName:(NSString *)name;
@end

@interface ZNKelTclInterp (Slaves)
- (Tcl_Interp *)slaveTclInterpWithPath:(NSString *)path;
- (id)slaveInterpWithPath:(NSString *)path;
- (Tcl_Interp *)masterTclInterp;
- (id)masterInterp;
- (NSString *)pathForSlaveInterp:(ZNKelTclInterp *)slave;
/* A new wrapped slave (the bridge is not installed into it), or nil. */
- (id)createSlave:(NSString *)name safe:(BOOL)safe;
@end

@interface ZNKelTclInterp (Namespace)
- (ZNNamespace *)getNamespaceNamed:(NSString *)name
                       inNamespace:(ZNNamespace *)parent
                            create:(BOOL)create;
/* The Tcl namespace of a namespace object (nil: the global one), or NULL. */
- (Tcl_Namespace *)_getTclNamespace:(ZNNamespace *)ns;
@end

#endif
