// Texts the core's tests compare: what a piece of work raised, and an
// object's description.
#pragma once

#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>

#include <functional>
#include <string>

// "name: reason" of what `work` raised, or "(none)".
inline std::string raised(const std::function<void()> &work) {
    id e = ZNGuard([&] { work(); });
    if (!e)
        return "(none)";
    return std::string([[(NSException *)e name] UTF8String]) + ": " +
           [[(NSException *)e reason] UTF8String];
}

// The description of `object`, or "(nil)".
inline std::string text(id object) {
    return object ? [[(NSObject *)object description] UTF8String] : "(nil)";
}
