#include <KelTcl/KelTcl.h>

extern "C" const char *KelTcl_VersionName(void) { return "5.1r2"; }
extern "C" const char *KelTcl_BuildDate(void) { return "Sep 10 1998"; }
