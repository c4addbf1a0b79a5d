/*
 * ZNPyObject: the Python language's interpreter value, an Objective-C
 * object holding one reference to a Python object.
 */
#ifndef KELPY_ZNPYOBJECT_H
#define KELPY_ZNPYOBJECT_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#import <KelCore/ZNValue.h>

@interface ZNPyObject : ZNInterpValue {
    PyObject *_pyObject;
}
/* A new autoreleased value (not entered in the registry). */
+ (id)valueWithPyObjectValue:(PyObject *)value;
/* The registry's proxy maker. */
+ (id)_wrapPyObject:(PyObject *)value;
- (id)initWithPyObjectValue:(PyObject *)value;
/* Borrowed. */
- (PyObject *)pyObjectValue;
- (PyObject *)pyObject;
@end

/* The value protocol, equality and calls from scripts. */
@interface ZNPyObject (Value)
/* The Objective-C object standing for the Python object: its bound
   object, or its proxy. */
+ (id)wrapPyObject:(PyObject *)value;
/* Python's reference count of the object. */
- (int)refCount;
- (void)_setPyObjectValue:(PyObject *)value;
/* "" for None, else the repr. */
- (NSString *)representation;
- (id)callWithArgs:(NSArray *)arguments andKeywords:(NSDictionary *)keywords;
- (id)callWithArgs:(NSArray *)arguments;
- (id)invokeMethod:(NSString *)name
          withArgs:(NSArray *)arguments
       andKeywords:(NSDictionary *)keywords;
- (id)invokeMethod:(NSString *)name withArgs:(NSArray *)arguments;
@end

/* Key-value access: a dictionary's items, else the object's __dict__,
   else its attributes; a key naming a method of the class sends it. */
@interface ZNPyObject (Keys)
/* nil for a missing key. */
- (id)objectForKey:(id)key;
- (void)setObject:(id)value forKey:(id)key;
- (NSArray *)_allKeys;
@end

#endif
