/*
 * ZNTclObject: a Tcl value seen as an Objective-C object (what evaluation
 * returns, what variables hold).  It holds one counted reference to its
 * Tcl_Obj.  Handed back into Tcl it becomes that very Tcl value.
 */
#ifndef KELTCL_ZNTCLOBJECT_H
#define KELTCL_ZNTCLOBJECT_H

#include <tcl.h>
#import <KelCore/ZNValue.h>

@interface ZNTclObject : ZNInterpValue {
    Tcl_Obj *_tclObject;
    Tcl_ThreadId _owner; /* the thread of the Tcl value, which alone may release it */
}
/* A new autoreleased value holding `value` (a new object each time). */
+ (id)valueWithTclObjectValue:(Tcl_Obj *)value;
/* The same for a new Tcl string of the string. */
+ (id)valueWithStringValue:(NSString *)string;
/*
 * The object a Tcl value stands for: nil for NULL, the object it names,
 * else its one wrapper (the same object while it lives).  Raises
 * ZNTypeConversionException on failure.
 */
+ (id)wrapTclObject:(Tcl_Obj *)value;
+ (id)_wrapTclObject:(Tcl_Obj *)value;

/* nil (the message on the error output) for NULL. */
- (id)initWithTclObjectValue:(Tcl_Obj *)value;
- (id)_initWithTclObject:(Tcl_Obj *)value;

- (Tcl_Obj *)tclObjectValue;
- (int)refCount;
- (NSString *)stringValue;
/* Replaces the held value (an internal operation; reports it). */
- (void)_setTclObjectValue:(Tcl_Obj *)value;
@end

#endif
