// Version and platform queries, and the framework directories of the modules.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "ZNPlatform.h"
#include "ZNPlatformTempFiles.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void *ZNKelSys_AppPointer = nullptr;

extern "C" int KelCore_Version(void) { return 50102; }
extern "C" const char *KelCore_VersionName(void) { return "5.1r2"; }
extern "C" const char *KelCore_BuildDate(void) { return "Sep 10 1998"; }

extern "C" const char *ZNKelSys_ArchName(void) { return "x86_64"; }
extern "C" const char *ZNKelSys_OSName(void) { return "LINUX"; }

extern "C" const char *ZNKelSys_OSVersion(int *major, int *minor) {
    static char text[32] = "3.5";
    static bool known = false;
    static int minorNumber = 5;
    if (!known) {
        int maj, min;
        if (ZNPlat_OSVersion(&maj, &min) == 0) {
            snprintf(text, sizeof text, "%d.%d", maj, min);
            minorNumber = min;
            known = true;
        }
    }
    // The major gives only its first digit; the minor is everything after the point.
    if (major)
        *major = text[0] - '0';
    if (minor)
        *minor = minorNumber;
    return text;
}

extern "C" const char *ZNKelSys_Copyright(void) {
    return "KelSys 5.1r2 Copyright (c) 1994-1998 Varnel. All rights reserved.";
}

extern "C" const char *ZNKelSys_Varnel(void) {
    return "Varnel\n"
           "Scripting for live Objective-C programs\n"
           "Send questions and reports to the Varnel support desk.\n";
}

extern "C" const char *ZNKelSys_HostName(void) {
    static char name[100];
    static bool found = false;
    if (!found) {
        if (ZNPlat_HostName(name, sizeof name) != 0)
            return nullptr;
        found = true;
    }
    return name;
}

extern "C" int ZNKelSys_OpenTemporaryFile(void) { return ZNPlat_OpenTempFile(); }

extern "C" void *ZNKelSys_AppVariable(void) { return ZNKelSys_AppPointer; }

namespace {
struct ModuleRow {
    const char *name;
    char *directory;
};
ModuleRow modules[] = {
    {"KelCore", nullptr},       {"KelAppKit", nullptr}, {"KelTcl", nullptr},
    {"KelPerl", nullptr},       {"KelPy", nullptr},     {"KelWebScript", nullptr},
    {"KelJavaScript", nullptr}, {"ObjC", nullptr},
};

// A heap copy of the absolute path of `relativePath` under the library root, or null.
char *libraryPath(const char *relativePath) {
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    NSString *path = ZNConfig_GetLibraryPath4(relativePath, Nil);
    char *copy = path ? strdup([path fileSystemRepresentation]) : nullptr;
    [pool release];
    return copy;
}
} // namespace

extern "C" const char *ZNKelSys_FrameworkPath(const char *moduleName) {
    if (ZNZone_Runtime == nullptr)
        KelCore_Init();
    if (!moduleName)
        return nullptr;
    for (ModuleRow &row : modules) {
        if (strcmp(row.name, moduleName) != 0)
            continue;
        if (!row.directory) {
            char relative[256];
            snprintf(relative, sizeof relative, "Frameworks/%s.framework", moduleName);
            row.directory = libraryPath(relative);
        }
        return row.directory;
    }
    return nullptr;
}
