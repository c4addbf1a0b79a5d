// Fuzz target: object identifiers read back from text.

#include "FuzzSupport.h"

#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>

namespace {

void parseRaising(void *context) { ZNId_Parse(static_cast<const char *>(context)); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kelfuzz::Input input(data, size);
    const char *text = input.text();
    const char *end;
    ZNId_ParseHex(text, &end, 0);
    ZNId_ParseHex(text, &end, 1);
    // An address form is not checked: the object is never touched.
    ZNId_ParseName(text);
    ZNException_Guard(parseRaising, const_cast<char *>(text));
    ZNDStrHolder err;
    id object = ZNId_ParseRegistered(text, &err);
    if (object != ZNID_FAILED) {
        ZNDStrHolder name;
        ZNId_AppendName(object, &name);
    }
    return 0;
}
