/*
 * ZNObject: the common superclass of the core's own Objective-C classes
 * (interpreters, namespaces, values, C types and data).
 */
#ifndef KELCORE_ZNOBJECT_H
#define KELCORE_ZNOBJECT_H

#import <Foundation/NSObject.h>

@interface ZNObject : NSObject
@end

#endif
