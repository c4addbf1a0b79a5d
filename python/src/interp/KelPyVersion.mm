// Version texts of the bridge.
#include "interp/KelPyPrivate.h"

extern "C" {
const double KelPyVersionNumber = 51.2;
const char KelPyVersionString[] =
    "@(#)PROGRAM:KelPy  PROJECT:KelPy-51.2  DEVELOPER:kel  BUILT:" __DATE__ " " __TIME__ "\n";

const char *KelPy_VersionName(void) { return "5.1r2"; }
const char *KelPy_BuildDate(void) { return "Sep 10 1998"; }
int KelPy_VersionCode(void) { return 50102; }
}
