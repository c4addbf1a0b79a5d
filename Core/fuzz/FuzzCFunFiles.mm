// Fuzz target: .cfun files.  Each input is read as a file; then every
// entry it names is looked up and resolved (types parsed, constants'
// values read, symbols looked up but never called) and every typedef it
// names read back.

#include "FuzzSupport.h"

#include <KelCore/KelCore.h>
#include <KelCore/ZNCFun.h>
#include <KelCore/ZNTable.h>
#include <KelCore/ZNType.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> keys;

int collectKey(const char *key, const char *, const char *, ZNDStr *) {
    keys.emplace_back(key);
    return 0;
}

// The entry name of a line's key, as the .cfun reader takes it.
const char *entryName(const char *key) {
    if (key[0] == '$' || key[0] == '=' || key[0] == '&')
        key++;
    const char *colon = strrchr(key, ':');
    return colon ? colon + 1 : key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kelfuzz::Input input(data, size);
    static const std::string path = kelfuzz::scratch() + "/input.cfun";
    FILE *file = fopen(path.c_str(), "w");
    if (!file)
        return 0;
    fwrite(input.bytes().data(), 1, input.bytes().size(), file);
    fclose(file);

    ZNDStrHolder err;
    ZNCFun_LoadFile(path.c_str(), &err);

    keys.clear();
    ZNTable_LoadFile(path.c_str(), ZNTableOptionalThird | ZNTableWarn, collectKey, nullptr);
    for (const std::string &key : keys) {
        if (key[0] == '%') {
            const char *encoding = ZNTypedef_Lookup(key.c_str() + 1);
            if (encoding)
                ZNTypedef_NameOf(encoding);
            continue;
        }
        ZNDStrHolder lookupErr;
        ZNCFun_Lookup(entryName(key.c_str()), 1, &lookupErr);
    }
    return 0;
}
