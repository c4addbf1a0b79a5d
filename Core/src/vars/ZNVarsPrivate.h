// Shared by the sources of instance, class and extra variables.
#pragma once

#import <Foundation/Foundation.h>

#include <string>

namespace znvars {

// The shared nil object, created when the core has not made it yet.
id nilObject();

// The object's own variable dictionary, or nil when the object is not
// registered or has none yet; never creates one.
NSMutableDictionary *ownDictionary(id object);

// The dictionary, created when missing; nil (after a warning) when the
// object cannot be registered.
NSMutableDictionary *dictionary(id object);

// The variable an accessor "set<Name>:" writes, its first letter lowered;
// any other selector raises "bad set method %s".
std::string setterVariable(SEL selector);

} // namespace znvars
