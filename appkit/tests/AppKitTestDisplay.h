// The display of the test run's Xvfb, whose folder lies beside the test's
// home, else the caller's DISPLAY; the shared application made on it.
#pragma once

#import <AppKit/AppKit.h>
#include <KelCore/ZNException.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline bool KelTest_HaveApplication() {
    static int state = -1;
    if (state < 0) {
        if (const char *home = getenv("KEL_TEST_HOME")) {
            FILE *f = fopen((std::string(home) + "/../xvfb/display").c_str(), "r");
            int number;
            if (f && fscanf(f, "%d", &number) == 1)
                setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
            if (f)
                fclose(f);
        }
        state = getenv("DISPLAY") != nullptr;
        if (state) {
            // GoogleTest reports an Objective-C exception only as an unknown one.
            if (id raised = ZNGuard([] { [NSApplication sharedApplication]; })) {
                fprintf(stderr, "no application on %s: %s: %s\n", getenv("DISPLAY"),
                        [[raised name] UTF8String], [[raised reason] UTF8String]);
                ZNException_Reraise(raised);
            }
        }
    }
    return state;
}
