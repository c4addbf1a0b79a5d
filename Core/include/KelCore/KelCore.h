/*
 * The core framework: start-up, version and platform queries, options.
 * Including this header includes the whole exported C interface but the
 * regular-expression headers ZNRegex.h and ZNRegexCategories.h: their
 * struct re_pattern_buffer meets the C library's <regex.h>, so they are
 * included on their own.
 */
#ifndef KELCORE_KELCORE_H
#define KELCORE_KELCORE_H

#include <KelCore/ZNDefs.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/ZNHash.h>
#include <KelCore/ZNString.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/ZNType.h>
#include <KelCore/Bridge/ZNThread.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNId.h>
#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/Bridge/ZNSend.h>
#include <KelCore/Bridge/ZNDispatch.h>
#include <KelCore/Bridge/ZNInterpEntry.h>
#include <KelCore/ZNFormatCheck.h>
#include <KelCore/ZNCategory.h>
#include <KelCore/ZNClass.h>
#include <KelCore/ZNTable.h>
#include <KelCore/ZNVars.h>
#include <KelCore/ZNConfig.h>
#include <KelCore/ZNLoad.h>
#include <KelCore/ZNMaps.h>
#include <KelCore/ZNCFun.h>
#include <KelCore/ZNParse.h>
#include <KelCore/ZNRef.h>
#ifdef __OBJC__
#include <KelCore/ZNObject.h>
#include <KelCore/ZNValue.h>
#include <KelCore/ZNNil.h>
#include <KelCore/ZNCDatum.h>
#include <KelCore/ZNObjC.h>
#include <KelCore/ZNInterp.h>
#include <KelCore/ZNNamespace.h>
#include <KelCore/ZNInterpLibraryPaths.h>
#endif

ZN_BEGIN_DECLS

/* Starts the core once per process; later calls return at once. */
ZN_EXPORT void KelCore_Init(void);
/* Whether KelCore_Init has completed its start-up. */
ZN_EXPORT int KelCore_IsStarted(void);

/*
 * Runs `body(context)` once per process for `*once` (a zero-filled word):
 * a thread that calls while another runs the body waits until it has
 * ended; a call nested in the body, on its own thread, returns at once.
 * The body runs under the lock the runtime holds around +initialize, so a
 * start-up reached from a +initialize on one thread and begun directly on
 * another cannot wait for each other.  A body that raises counts as run.
 */
typedef int ZNOnce;
ZN_EXPORT void ZNOnce_Run(ZNOnce *once, void (*body)(void *), void *context);

ZN_EXPORT int KelCore_Version(void);             /* 50102 */
ZN_EXPORT const char *KelCore_VersionName(void); /* "5.1r2" */
ZN_EXPORT const char *KelCore_BuildDate(void);   /* "Sep 10 1998" */

/* Allocation zones (NSZone *); ZNZone_Runtime is null until the core has started. */
ZN_EXPORT extern void *ZNZone_Runtime;
ZN_EXPORT extern void *ZNZone_Temp;

ZN_EXPORT const char *ZNKelSys_ArchName(void);
ZN_EXPORT const char *ZNKelSys_OSName(void);
/* The running system's version text ("6.1"); out-parameters get the major's first digit and the minor. */
ZN_EXPORT const char *ZNKelSys_OSVersion(int *major, int *minor);
ZN_EXPORT const char *ZNKelSys_Copyright(void);
ZN_EXPORT const char *ZNKelSys_Varnel(void);
/* The host name, cached after the first success; null when it cannot be had. */
ZN_EXPORT const char *ZNKelSys_HostName(void);
/*
 * A new temporary file without a name, readable and writable, closed on
 * exec: its descriptor, or -1 with errno.  It lies in $TMPDIR only when
 * that folder is this user's or root's and no one else can rename what is
 * in it (not writable by others, or sticky), else in /tmp on the same terms.
 */
ZN_EXPORT int ZNKelSys_OpenTemporaryFile(void);
/* The framework directory of one of the system's modules ("KelCore", "KelTcl", ...), or null. */
ZN_EXPORT const char *ZNKelSys_FrameworkPath(const char *moduleName);

/* Address of the platform's application-object variable, stored by the AppKit integration. */
ZN_EXPORT extern void *ZNKelSys_AppPointer;
ZN_EXPORT void *ZNKelSys_AppVariable(void);

/* Exit handlers, registered by KelCore_Init in this order. */
ZN_EXPORT void ZNKelSys_SocketCleanup(void);
ZN_EXPORT void ZNKelSys_ExitHook(void);

ZN_END_DECLS

#endif
