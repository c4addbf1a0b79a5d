#import <TclNest/ZNTclRuntime.h>
#import <Foundation/Foundation.h>

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

#include "OwnProcess.h"

namespace {

// A library root inside the test's home holding a TclNest framework folder.
std::string MakeRoot(const char *leaf) {
    const char *home = getenv("KEL_TEST_HOME");
    std::string root = std::string(home ? home : "/tmp") + "/" + leaf;
    NSString *fw =
        [NSString stringWithFormat:@"%s/Frameworks/TclNest.framework/Resources", root.c_str()];
    [[NSFileManager defaultManager] createDirectoryAtPath:fw
                              withIntermediateDirectories:YES
                                               attributes:nil
                                                    error:NULL];
    setenv("VARNEL_LIBRARY", root.c_str(), 1);
    return root;
}

void WriteFile(const std::string &path, NSString *text) {
    [[NSFileManager defaultManager]
              createDirectoryAtPath:[[NSString stringWithUTF8String:path.c_str()]
                                        stringByDeletingLastPathComponent]
        withIntermediateDirectories:YES
                         attributes:nil
                              error:NULL];
    ASSERT_TRUE([text writeToFile:[NSString stringWithUTF8String:path.c_str()] atomically:NO]);
}

std::string GlobalVar(Tcl_Interp *interp, const char *name) {
    const char *v = Tcl_GetVar(interp, name, TCL_GLOBAL_ONLY);
    return v ? v : "";
}

} // namespace

// The locator looks up once per process: each test needs its own.
TEST(TclNest, WithoutPlistOnlyTheDefaultLibraryIsSet) {
    KEL_TEST_OWN_PROCESS();
    std::string root = MakeRoot("plain");
    ZNTclRuntime *rt = [ZNTclRuntime tclRuntime];
    std::string fw = root + "/Frameworks/TclNest.framework";
    EXPECT_EQ(std::string(ZNTclRuntime_LibraryDirectory), fw + "/Resources/library");
    EXPECT_EQ([rt tclLibraryDirectory], ZNTclRuntime_LibraryDirectory);
    EXPECT_EQ(ZNTclRuntime_AutoPathDirectory, nullptr);
    EXPECT_EQ(ZNTclRuntime_PkgPathDirectory, nullptr);

    // The lookup runs once: a changed root is not seen again.
    setenv("VARNEL_LIBRARY", "/nonexistent", 1);
    EXPECT_EQ([ZNTclRuntime tclRuntime], rt);
    EXPECT_EQ(std::string([rt tclLibraryDirectory]), fw + "/Resources/library");

    // The default library folder has no init.tcl: tcl_library stays Tcl's.
    Tcl_Interp *interp = Tcl_CreateInterp();
    std::string before = GlobalVar(interp, "tcl_library");
    ZNTclRuntime_ApplyLibrary(interp);
    EXPECT_EQ(GlobalVar(interp, "tcl_library"), before);
    Tcl_DeleteInterp(interp);
}

TEST(TclNest, PlistValuesAreExpandedAndApplied) {
    KEL_TEST_OWN_PROCESS();
    std::string root = MakeRoot("with space");
    std::string res = root + "/Frameworks/TclNest.framework/Resources";
    WriteFile(res + "/Info-linux.plist",
              @"{ LIBRARY = \"$VARNEL_LIBRARY/tcllib\"; LIBPATH = \"${VARNEL_LIBRARY}/Tcl/lib\";"
               " PACKAGE_PATH = \"~/pkgs\"; }");
    // The gnustep list is read only when the linux one is missing.
    WriteFile(res + "/Info-gnustep.plist", @"{ LIBPATH = \"/wrong\"; }");
    WriteFile(root + "/tcllib/init.tcl", @"# empty\n");

    [ZNTclRuntime tclRuntime];
    EXPECT_EQ(std::string(ZNTclRuntime_LibraryDirectory), root + "/tcllib");
    EXPECT_EQ(std::string(ZNTclRuntime_AutoPathDirectory), root + "/Tcl/lib");
    std::string home = [NSHomeDirectory() fileSystemRepresentation];
    EXPECT_EQ(std::string(ZNTclRuntime_PkgPathDirectory), home + "/pkgs");

    Tcl_Interp *interp = Tcl_CreateInterp();
    ZNTclRuntime_ApplyLibrary(interp);
    EXPECT_EQ(GlobalVar(interp, "tcl_library"), root + "/tcllib");

    // auto_path grows by list operations: the blank stays inside one
    // element, and applying twice adds nothing.
    Tcl_SetVar(interp, "auto_path", "{/a b} /c", TCL_GLOBAL_ONLY);
    ASSERT_EQ(ZNTclRuntime_ApplyPaths(interp), TCL_OK);
    ASSERT_EQ(ZNTclRuntime_ApplyPaths(interp), TCL_OK);
    ASSERT_EQ(
        Tcl_Eval(interp, "list [llength $auto_path] [lindex $auto_path 2] [lindex $auto_path 3]"),
        TCL_OK);
    Tcl_Obj *expect = Tcl_NewListObj(0, NULL);
    Tcl_ListObjAppendElement(NULL, expect, Tcl_NewIntObj(4));
    Tcl_ListObjAppendElement(NULL, expect, Tcl_NewStringObj((root + "/Tcl/lib").c_str(), -1));
    Tcl_ListObjAppendElement(NULL, expect, Tcl_NewStringObj((home + "/pkgs").c_str(), -1));
    EXPECT_STREQ(Tcl_GetStringResult(interp), Tcl_GetString(expect));
    Tcl_DecrRefCount(expect);

    // A broken auto_path is reported, not replaced.
    Tcl_SetVar(interp, "auto_path", "{unbalanced", TCL_GLOBAL_ONLY);
    EXPECT_EQ(ZNTclRuntime_ApplyPaths(interp), TCL_ERROR);
    Tcl_DeleteInterp(interp);
}

// Without the framework under the library root, the folder that holds the
// locator's own Frameworks folder serves as a root, as it does for the core:
// no advice about a bad root.
TEST(TclNest, FolderBesideTheLocatorServesAsARoot) {
    KEL_TEST_OWN_PROCESS();
    std::string root = MakeRoot("without-framework");
    [[NSFileManager defaultManager]
        removeItemAtPath:[NSString stringWithFormat:@"%s/Frameworks", root.c_str()]
                   error:NULL];
    setenv("VARNEL_LIBRARY_DEBUG", "yes", 1);
    testing::internal::CaptureStderr();
    [ZNTclRuntime tclRuntime];
    std::string traces = testing::internal::GetCapturedStderr();
    std::string fw = TCLNEST_FRAMEWORK_DIR;
    EXPECT_EQ(traces, "Library path for Frameworks/TclNest.framework[ZNTclRuntime]: " + fw + "\n");
    EXPECT_EQ(std::string(ZNTclRuntime_LibraryDirectory), fw + "/Resources/library");
}
