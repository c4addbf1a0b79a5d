// What the GUI scenario drivers share.  Each process runs one scenario,
// chosen by KEL_GUI_MODE, on the test run's Xvfb; it prints an "ok:" or
// "FAILED:" line per check and ends with "<mode>: <n> failures", which the
// tests' pass and fail patterns read.  A driver is one source file that
// says `using namespace KelGui;`.
#pragma once

#import <AppKit/AppKit.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace KelGui {

// The scenario being run and the checks that failed so far.
inline const char *mode = "";
inline int failures = 0;

inline void check(bool ok, const std::string &what) {
    printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    fflush(stdout);
    if (!ok)
        failures++;
}

// An object's description, "(nil)" for nil.
inline std::string str(id object) { return object ? [[object description] UTF8String] : "(nil)"; }

inline bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The standard output of a shell command (ImageMagick and the X tools).
inline std::string run(const std::string &command) {
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// An exception nobody caught ends the process at once, named for the test.
inline void uncaught(NSException *exception) {
    printf("UNCAUGHT: %s: %s\n", [[exception name] UTF8String], [[exception reason] UTF8String]);
    fflush(stdout);
    _exit(3);
}

// The display of the test run's Xvfb (its number is in
// $KEL_XVFB_DIR/display), else the caller's DISPLAY.
inline void useTestDisplay() {
    const char *dir = getenv("KEL_XVFB_DIR");
    if (!dir)
        return;
    FILE *f = fopen((std::string(dir) + "/display").c_str(), "r");
    int number = -1;
    if (f) {
        if (fscanf(f, "%d", &number) != 1)
            number = -1;
        fclose(f);
    }
    if (number >= 0)
        setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
}

// The first step of a driver's main: uncaught exceptions reported, the test
// display chosen, the mode read (defaultMode when none is given).
inline void start(const char *defaultMode) {
    NSSetUncaughtExceptionHandler(uncaught);
    useTestDisplay();
    const char *chosen = getenv("KEL_GUI_MODE");
    mode = chosen ? chosen : defaultMode;
}

// Sends `step` to `target` after `delay` seconds, also while a modal panel
// or a mouse-tracking loop runs the run loop.
inline void after(id target, SEL step, double delay) {
    NSArray *modes = [NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode,
                                               NSEventTrackingRunLoopMode, nil];
    [target performSelector:step withObject:nil afterDelay:delay inModes:modes];
}

// Prints the mode's count of failures and ends the process by it.
inline void finish() {
    printf("%s: %d failures\n", mode, failures);
    fflush(stdout);
    exit(failures ? 1 : 0);
}

// A view's rectangle in X screen coordinates (origin top left) as
// ImageMagick's geometry "WxH+X+Y".
inline std::string screenGeometry(NSView *view, NSRect rect) {
    NSRect inWindow = [view convertRect:rect toView:nil];
    NSRect frame = [[view window] frame];
    float screenHeight = NSHeight([[[view window] screen] frame]);
    int x = (int)(NSMinX(frame) + NSMinX(inWindow));
    int y = (int)(screenHeight - (NSMinY(frame) + NSMaxY(inWindow)));
    return std::to_string((int)NSWidth(inWindow)) + "x" + std::to_string((int)NSHeight(inWindow)) +
           "+" + std::to_string(x) + "+" + std::to_string(y);
}

// Alerts of the test mode are logged on the error output, which goes to a
// file named for `stem` in the test's folder; newAlerts answers what was
// written since it was last called.
inline std::string alertPath;
inline long alertMark = 0;

inline void captureAlerts(const std::string &stem) {
    const char *home = getenv("KEL_TEST_HOME");
    alertPath = std::string(home ? home : ".") + "/" + stem + "-" + std::to_string(getpid());
    if (!freopen(alertPath.c_str(), "w+", stderr))
        alertPath.clear();
    setvbuf(stderr, nullptr, _IONBF, 0);
}

inline std::string newAlerts() {
    std::string text;
    if (FILE *f = fopen(alertPath.c_str(), "r")) {
        fseek(f, alertMark, SEEK_SET);
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        alertMark = ftell(f);
        fclose(f);
    }
    return text;
}

} // namespace KelGui
