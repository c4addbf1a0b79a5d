// Shared helpers of the interpreter tests.
#pragma once

#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include <string>

// Runs f and gives the raised exception's name and reason ("" when none).
template <class F> std::pair<std::string, std::string> raised(F &&f) {
    id exception = ZNGuard(f);
    if (!exception)
        return {"", ""};
    NSException *e = exception;
    return {[[e name] UTF8String], [[e reason] UTF8String]};
}

inline std::string str(NSString *s) { return s ? [s UTF8String] : "(nil)"; }

// A file in this test's own folder of the build tree.
inline NSString *testFile(const char *name, NSString *contents) {
    const char *home = getenv("KEL_TEST_HOME");
    NSString *path = [NSString stringWithFormat:@"%s/%s", home ? home : "/tmp", name];
    if (contents)
        [contents writeToFile:path atomically:NO];
    return path;
}
