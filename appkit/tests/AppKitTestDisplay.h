// The test's Xvfb: its number is in $KEL_XVFB_DIR/display (the test's own
// display), else the caller's DISPLAY.  The shared application made on it.
#pragma once

#import <AppKit/AppKit.h>
#include <KelCore/ZNException.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline bool KelTest_UseDisplayIn(const std::string &folder) {
    FILE *f = fopen((folder + "/display").c_str(), "r");
    int number;
    bool found = f && fscanf(f, "%d", &number) == 1;
    if (found)
        setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
    if (f)
        fclose(f);
    return found;
}

inline bool KelTest_HaveApplication() {
    static int state = -1;
    if (state < 0) {
        if (const char *own = getenv("KEL_XVFB_DIR"))
            KelTest_UseDisplayIn(own);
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
