// Fuzz target: table files, read in every mode, with and without warnings.
// The scratch folder holds a file to include and one that includes itself.

#include "FuzzSupport.h"

#include <KelCore/KelCore.h>
#include <KelCore/ZNTable.h>

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

std::string tableFolder() {
    static const std::string dir = [] {
        std::string d = kelfuzz::scratch();
        FILE *inc = fopen((d + "/inc.table").c_str(), "w");
        if (inc) {
            fputs("# included\nincKey one two\n", inc);
            fclose(inc);
        }
        FILE *self = fopen((d + "/self.table").c_str(), "w");
        if (self) {
            fputs("#include \"self.table\"\n", self);
            fclose(self);
        }
        return d;
    }();
    return dir;
}

// A value beginning with '!' is refused, as a reader refuses a bad value.
int readValue(const char *key, const char *word, const char *third, ZNDStr *err) {
    if (word[0] == '!' || (third && third[0] == '!')) {
        ZNDStr_Appendf(err, "refused value of %s", key);
        return 1;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kelfuzz::Input input(data, size);
    std::string path = tableFolder() + "/input.table";
    const std::string &bytes = input.bytes();
    for (int mode = ZNTableEachWord; mode <= ZNTableOptionalThird; mode++) {
        for (int warn = 0; warn <= ZNTableWarn; warn += ZNTableWarn) {
            FILE *file = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "r");
            if (!file)
                return 0;
            ZNDStrHolder err;
            ZNTable_ReadFile(file, path.c_str(), 0, mode | warn, readValue, &err);
            fclose(file);
        }
    }
    return 0;
}
