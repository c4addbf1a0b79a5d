// What every fuzz target shares.

#include "FuzzSupport.h"

#include <KelCore/KelCore.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

namespace {
void discard(NSString *) {}
} // namespace

namespace kelfuzz {

void start() {
    static bool started = false;
    if (started)
        return;
    started = true;
    if (!getenv("KEL_FUZZ_LOG"))
        _NSLog_printf_handler = discard;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    KelCore_Init();
    [pool release];
}

const std::string &scratch() {
    static const std::string dir = [] {
        const char *home = getenv("KEL_TEST_HOME");
        std::string d = std::string(home ? home : ".") + "/scratch";
        mkdir(d.c_str(), 0755);
        return d;
    }();
    return dir;
}

Input::Input(const uint8_t *data, size_t size)
    : bytes_(reinterpret_cast<const char *>(data), size) {
    start();
    pool_ = [[NSAutoreleasePool alloc] init];
}

Input::~Input() { [pool_ release]; }

const char *Input::second() const {
    size_t first = strlen(bytes_.c_str());
    return first < bytes_.size() ? bytes_.c_str() + first + 1 : "";
}

} // namespace kelfuzz
