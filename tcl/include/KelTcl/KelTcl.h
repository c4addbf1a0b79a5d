/*
 * KelTcl: the Tcl bridge's exported C interface.
 */
#ifndef KELTCL_KELTCL_H
#define KELTCL_KELTCL_H

#include <KelCore/ZNDefs.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Version texts of the bridge. */
ZN_EXPORT const char *KelTcl_VersionName(void);
ZN_EXPORT const char *KelTcl_BuildDate(void);

#ifdef __cplusplus
}
#endif

#endif
