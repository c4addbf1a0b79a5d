// The one rule for names the palette makes files and folders from.
#import "KelPalettePrivate.h"

#include <cstring>

namespace {
const size_t kMaxNameBytes = 200;
} // namespace

bool KelPalette_IsPlainName(NSString *name) {
    if (![name isKindOfClass:[NSString class]] || ![name length])
        return false;
    const char *bytes = [name UTF8String];
    size_t length = bytes ? strlen(bytes) : 0;
    // An embedded NUL would cut the name short on its way to the file system.
    if (!length || length > kMaxNameBytes ||
        length != [name lengthOfBytesUsingEncoding:NSUTF8StringEncoding])
        return false;
    if (!strcmp(bytes, ".") || !strcmp(bytes, ".."))
        return false;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)bytes[i];
        if (c == '/' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}
