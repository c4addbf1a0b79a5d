/*
 * Instance, class and extra variables.
 *
 * Instance variables are reached by name through the class's ivar layout
 * and converted through the "ObjC" language table.  Class variables and
 * extra variables ("xvars", key/object pairs attached to any one object)
 * live in one NSMutableDictionary per object, held as the object's kept
 * value in the object registry: the registry releases it when the object
 * is freed.  For a class object that dictionary holds its class variables.
 * A declared class variable whose value is nil, and an extra variable set to
 * nil through a nil-mapping setter, hold ZNNilObject, which reads as nil.
 *
 * Where a function takes `cmd`, it is the calling method's selector and is
 * ignored.  Failures raise NSExceptions; a failed call changes nothing.
 */
#ifndef KELCORE_ZNVARS_H
#define KELCORE_ZNVARS_H

#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

/* ---- The per-object dictionary ---- */

/*
 * The object's variable dictionary, created (capacity 10) and stored on
 * first use; an unregistered object is registered first.  nil, after a
 * warning, when the object cannot be registered.
 */
ZN_EXPORT id ZNId_VarDictionary(id object);

/* ---- Class variables (searched from the class up its superclasses) ---- */

/* Stores ZNNilObject under each name of `names` (any collection) that the class's own dictionary lacks. */
ZN_EXPORT void ZNCVar_Declare(Class cls, id names);
/*
 * The value of the first class up the chain whose own dictionary holds
 * `name`: ZNNilObject reads as nil.  *found (may be null) tells a hit.
 */
ZN_EXPORT id ZNCVar_Lookup(Class cls, id name, BOOL *found);
/* The first non-nil value up the chain, ZNNilObject unchanged; nil when none. */
ZN_EXPORT id ZNCVar_Dictionary(Class cls, id name);
/*
 * ZNCVar_Lookup; an undeclared name raises NSInvalidArgumentException
 * "class %s has no key '%@'" (a per-object class shown by its superclass's
 * name unless the Expert option is set).
 */
ZN_EXPORT id ZNCVar_Get(Class cls, id name);
/*
 * Stores `value` (nil as ZNNilObject) in the class's own dictionary: a
 * subclass gets its own value for an inherited variable.  A nil name or
 * class raises NSInvalidArgumentException.
 */
ZN_EXPORT void ZNCVar_SetLocal(Class cls, id name, id value);
ZN_EXPORT void ZNCVar_Set(Class cls, id name, id value);

/* ---- Instance variables (a name's -description gives the C name) ---- */

/* The names (NSString) of every ivar of the object's class chain, in enumeration order; nil for nil. */
ZN_EXPORT id ZNIvar_Names(id object);
/* Whether the object has the ivar; NO for nil; "illegal ivar %@" for a name without C string. */
ZN_EXPORT BOOL ZNIvar_Has(id object, SEL cmd, id name);
/*
 * The ivar's value as an object.  Raises NSInvalidArgumentException
 * ("cannot access ivar of nil object", "illegal ivar %@", "%@ has no
 * instance variable %@") or NSGenericException ("error accesing ivar %@ of
 * %@ --- %s") when the value cannot be converted.
 */
ZN_EXPORT id ZNIvar_Get(id object, SEL cmd, id name);
/*
 * Stores `value` into the ivar (objects retained, the old one released).
 * As ZNIvar_Get, with "cannot set ivar of nil object", "refusing to modify
 * class variable" for a class object and "error setting ivar %@ of %@ ---
 * %s".
 */
ZN_EXPORT void ZNIvar_Set(id object, SEL cmd, id value, id name);
/*
 * Method implementations for accessors ("@@:" and "v@:@"): the getter reads
 * the ivar named like the selector; the setter takes selectors "set<Name>:"
 * and writes <name> (first letter lowered: setURLString: writes uRLString);
 * another selector raises NSInvalidArgumentException "bad set method %s".
 */
ZN_EXPORT id ZNIvar_GetterImp(id self, SEL selector);
ZN_EXPORT void ZNIvar_SetterImp(id self, SEL selector, id value);

/* ---- Extra variables ---- */

/* The keys of the object's dictionary; nil when it has none (not an empty array). */
ZN_EXPORT id ZNXVar_Keys(id object);
/* The stored value (ZNNilObject unchanged), or nil when there is none. */
ZN_EXPORT id ZNXVar_Lookup(id object, SEL cmd, id key);
/* Whether the key is present (also when set to nil through a nil-mapping setter). */
ZN_EXPORT BOOL ZNXVar_Has(id object, SEL cmd, id key);
/* The value, ZNNilObject as nil; a missing key raises NSInvalidArgumentException "object %@ has no key '%@'". */
ZN_EXPORT id ZNXVar_Get(id object, SEL cmd, id key);
/* Stores a non-nil value (a nil value or key raises NSInvalidArgumentException). */
ZN_EXPORT void ZNXVar_Set(id object, SEL cmd, id value, id key);
/* ZNXVar_Set with nil stored as ZNNilObject. */
ZN_EXPORT void ZNXVar_SetOrNil(id object, SEL cmd, id value, id key);
/* Accessor implementations as for ivars, on extra variables; the setter maps nil. */
ZN_EXPORT id ZNXVar_GetterImp(id self, SEL selector);
ZN_EXPORT void ZNXVar_SetterImp(id self, SEL selector, id value);

ZN_END_DECLS

#ifdef __OBJC__
#import <Foundation/NSObject.h>

/* Class variables of NSObject classes (the root class Object has the same three). */
@interface NSObject (ZNCVar)
+ (void)cvarDeclare:(id)names;
+ (id)cvarGet:(id)name;
+ (void)cvarSet:(id)name toValue:(id)value;
@end

@interface NSObject (ZNXVarKeyValueCoding)
- (id)valueForXVar:(id)key;
- (void)takekValue:(id)value forXVar:(id)key;
- (BOOL)hasXVar:(id)key;
@end
#endif

#endif
