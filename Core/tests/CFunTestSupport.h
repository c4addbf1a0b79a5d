// Helpers of the C-function registry tests.
#pragma once

#include <gtest/gtest.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNCFun.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

namespace cfuntest {

inline std::string fixture(const char *name) { return std::string(CFUN_FIXTURE_DIR "/") + name; }

// The entry of a name; reads no file unless one is pending.
inline ZNCFunEntry *found(const char *name) { return ZNCFun_Lookup(name, 0, nullptr); }

// A scratch folder inside the build tree.
inline std::string scratch() {
    const char *home = getenv("KEL_TEST_HOME");
    std::string dir = std::string(home ? home : "/tmp") + "/cfun";
    mkdir(dir.c_str(), 0755);
    return dir;
}

inline std::string writeFile(const std::string &name, const std::string &text) {
    std::string path = scratch() + "/" + name;
    FILE *file = fopen(path.c_str(), "w");
    EXPECT_NE(file, nullptr) << path;
    if (file) {
        fputs(text.c_str(), file);
        fclose(file);
    }
    return path;
}

// Loads both fixture objects privately: their symbols are not in the
// global scope, so only a module prefix or the walk finds them.
inline void loadFixtureObjects() {
    ASSERT_NE(dlopen(CFUN_LIBRARY_A, RTLD_NOW | RTLD_LOCAL), nullptr) << dlerror();
    ASSERT_NE(dlopen(CFUN_LIBRARY_B, RTLD_NOW | RTLD_LOCAL), nullptr) << dlerror();
}

} // namespace cfuntest
