// Class variables of classes under the runtime's other root class, Object.
#import <objc/Object.h>

#include <KelCore/ZNVars.h>

@interface Object (ZNCVar)
+ (void)cvarDeclare:(id)names;
+ (id)cvarGet:(id)name;
+ (void)cvarSet:(id)name toValue:(id)value;
@end

@implementation Object (ZNCVar)

+ (void)cvarDeclare:(id)names {
    ZNCVar_Declare(self, names);
}

+ (id)cvarGet:(id)name {
    return ZNCVar_Get(self, name);
}

+ (void)cvarSet:(id)name toValue:(id)value {
    ZNCVar_Set(self, name, value);
}

@end
