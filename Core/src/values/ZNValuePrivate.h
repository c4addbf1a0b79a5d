// Shared by the sources of the interpreter values.
#pragma once

#import <Foundation/NSString.h>

// `string` in double quotes with \" \\ and control characters escaped, as
// an old-style property list reads it back.
NSString *ZNValue_QuotedString(NSString *string);
