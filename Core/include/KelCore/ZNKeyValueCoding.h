/*
 * Key-value coding of the core: one way for scripts to read and write any
 * object by key.  A key names, in this order, a method (a zero-argument
 * getter, or the setter "set<Key>:"), an instance variable, or an extra
 * variable (ZNVars.h).  Method results and setter arguments are converted
 * by the method's signature through the "ObjC" language table: scalars are
 * NSNumbers, structures, unions and arrays NSValues, void is nil.  Only
 * selectors the runtime already knows are tried as methods.
 *
 * The selectors of this system begin with "zn" and leave Foundation's own
 * key-value coding alone.  Where a function takes `cmd`, it is the calling
 * method's selector and is ignored.  Failures raise NSExceptions.
 */
#ifndef KELCORE_ZNKEYVALUECODING_H
#define KELCORE_ZNKEYVALUECODING_H

#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

/*
 * The value of `key` (an NSString): the getter's result, the instance
 * variable, or the extra variable (ZNNilObject read as nil).  nil for a nil
 * object.  A key that is not a string or has no C string raises
 * NSInvalidArgumentException "illegal key '%@'", a key the object lacks
 * "object %@ has no key '%@'"; a failed conversion raises
 * ZNTypeConversionException, and the getter's own exception passes on.
 */
ZN_EXPORT id ZNKVC_ValueForKey(id object, SEL cmd, id key);
/*
 * Sets `key` through the setter "set<Key>:", else the instance variable
 * (a class object refuses), else an extra variable (created when missing,
 * nil kept as ZNNilObject).  A nil object raises NSInvalidArgumentException
 * "cannot set key '%@' of nil object"; an empty key, one that is not a
 * string or has no C string, "illegal key '%@'".
 */
ZN_EXPORT void ZNKVC_TakeValue(id object, SEL cmd, id value, id key);
/* Whether a getter, an instance variable or an extra variable has the key; NO for nil. */
ZN_EXPORT BOOL ZNKVC_HasKey(id object, SEL cmd, id key);
/*
 * The instance-variable names, then the extra-variable keys, then, when the
 * object's class implements both -_allKeys and -_scope, what -_allKeys
 * answers: an autoreleased NSArray (nil for nil).
 */
ZN_EXPORT id ZNKVC_Keys(id object, SEL cmd);

ZN_END_DECLS

#ifdef __OBJC__
#import <Foundation/NSDictionary.h>
#import <Foundation/NSEnumerator.h>
#import <Foundation/NSObject.h>
#import <Foundation/NSString.h>

@interface NSObject (ZNKeyValueCodingPrimitives)
- (id)znValueForKey:(NSString *)key;
- (void)znTakeValue:(id)value forKey:(NSString *)key;
- (BOOL)znHasKey:(NSString *)key;
- (NSEnumerator *)znKeyEnumerator;
@end

@interface NSObject (ZNKeyValueCodingAdditions)
/* Each component of the dotted path in turn; nil as soon as a step gives nil. */
- (id)znValueForKeyPath:(NSString *)path;
/*
 * All components but the last read in turn, the last one set.  A path
 * without components raises NSInvalidArgumentException "illegal key path
 * '%@' for object %@".
 */
- (void)znTakeValue:(id)value forKeyPath:(NSString *)path;
/* A new dictionary key -> value, nil values as ZNNilObject. */
- (NSMutableDictionary *)znValuesForKeys:(NSArray *)keys;
/* Sets each key of the dictionary, ZNNilObject as nil. */
- (void)znTakeValuesFromDictionary:(NSDictionary *)values;
@end

@interface NSDictionary (ZNKeyValueCodingPrimitives)
/* -objectForKey:; a missing key raises NSInvalidArgumentException "%@ has no key %@". */
- (id)znValueForKey:(NSString *)key;
- (BOOL)znHasKey:(NSString *)key;
- (NSEnumerator *)znKeyEnumerator;
@end

@interface NSMutableDictionary (ZNKeyValueCodingPrimitives)
- (void)znTakeValue:(id)value forKey:(NSString *)key;
@end
#endif

#endif
