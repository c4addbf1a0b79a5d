// Key-value access of a Python object passed to Objective-C: the key
// reads and writes the object's items or attributes, or sends the accessor
// its class implements (the same road as bound classes).
#include "define/KelPyBindPrivate.h"

#import <Foundation/Foundation.h>
#import <KelPy/ZNPyObject.h>

@implementation ZNPyObject (Keys)

- (id)objectForKey:(id)key {
    return KelPy_ObjectForKeyImp(self, _cmd, key);
}

- (void)setObject:(id)value forKey:(id)key {
    KelPy_SetObjectForKeyImp(self, _cmd, value, key);
}

- (NSArray *)_allKeys {
    return KelPy_ClassAllKeys(self, _cmd);
}

@end
