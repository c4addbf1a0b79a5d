// Version data of the bridge.
#include <KelPerl/KelPerl.h>

extern "C" {
const double KelPerlVersionNumber = 51.2;
const char KelPerlVersionString[] =
    "@(#)PROGRAM:KelPerl  PROJECT:KelPerl-51.2  DEVELOPER:unknown  BUILT:Sep 10 1998 20:13:03\n";

int KelPerl_Version(void) { return 50102; }
const char *KelPerl_VersionName(void) { return "5.1r2"; }
const char *KelPerl_BuildDate(void) { return "Sep 10 1998"; }
}
