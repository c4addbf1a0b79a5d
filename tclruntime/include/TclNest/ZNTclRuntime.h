/*
 * TclNest: finds the Tcl runtime's script library, auto-load and package
 * directories from the system's configuration and hands them to every Tcl
 * interpreter that the system creates or meets.
 */
#ifndef TCLNEST_ZNTCLRUNTIME_H
#define TCLNEST_ZNTCLRUNTIME_H

#include <tcl.h>

#define TCLNEST_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The three directories, written by the locator's -init (NULL for one that
 * is not configured); heap copies kept for the life of the process.
 */
TCLNEST_EXPORT extern char *ZNTclRuntime_LibraryDirectory;
TCLNEST_EXPORT extern char *ZNTclRuntime_AutoPathDirectory;
TCLNEST_EXPORT extern char *ZNTclRuntime_PkgPathDirectory;

/*
 * Sets the global tcl_library of `interp` to the library directory when
 * that directory holds init.tcl; otherwise leaves it alone (Tcl then finds
 * its own library).  Must run before Tcl_Init to take effect.
 */
TCLNEST_EXPORT void ZNTclRuntime_ApplyLibrary(Tcl_Interp *interp);
/*
 * Appends the auto-load and package directories to the global auto_path of
 * `interp` (creating it when missing) unless already present.  TCL_OK, or
 * TCL_ERROR with the message in the result when auto_path is no list.
 */
TCLNEST_EXPORT int ZNTclRuntime_ApplyPaths(Tcl_Interp *interp);
/* ZNTclRuntime_ApplyLibrary, Tcl_Init, ZNTclRuntime_ApplyPaths; Tcl_Init's failure is the result. */
TCLNEST_EXPORT int ZNTclRuntime_InitInterp(Tcl_Interp *interp);

#ifdef __cplusplus
}
#endif

#ifdef __OBJC__
#import <Foundation/NSObject.h>

/* The locator; one shared instance, looked up by name by the Tcl bridge. */
@interface ZNTclRuntime : NSObject {
    char *libraryDirectory;
    char *autoPathDirectory;
    char *pkgPathDirectory;
}
/* The shared instance, made with alloc and init on the first call. */
+ (id)tclRuntime;
- (const char *)tclLibraryDirectory;
- (const char *)tclAutoPathDirectory;
- (const char *)tclPkgPathDirectory;
@end
#endif

#endif
