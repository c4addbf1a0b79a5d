// Old-style property-list quoting of strings.
#import <Foundation/Foundation.h>

#include "values/ZNValuePrivate.h"

#include <stdio.h>
#include <string.h>

#include <string>

NSString *ZNValue_QuotedString(NSString *string) {
    const char *text = [string UTF8String];
    std::string quoted = "\"";
    for (const char *p = text ? text : ""; *p; p++) {
        unsigned char c = (unsigned char)*p;
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\t': quoted += "\\t"; break;
        case '\r': quoted += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char octal[8];
                snprintf(octal, sizeof octal, "\\%03o", c);
                quoted += octal;
            } else {
                quoted += (char)c; // UTF-8 bytes stay as they are
            }
        }
    }
    quoted += "\"";
    return [NSString stringWithUTF8String:quoted.c_str()];
}
