// Foundation work of incoming Perl method calls (KelPerlDispatchObjC.mm).
#ifndef KELPERL_KELPERLDISPATCHOBJC_H
#define KELPERL_KELPERLDISPATCHOBJC_H

#include <KelCore/ZNDStr.h>
#include <objc/runtime.h>

// Raises ZNInterpErrorException with the reason.
[[noreturn]] void KelPerlObjC_RaiseInterpError(const char *reason);
// The exception of an exit in a Perl method: "KelPerlExit", "exit %d", the status in userInfo.
id KelPerlObjC_NewExitException(int status);
// Whether the exception is an exit's; its status.
bool KelPerlObjC_ExitStatus(id exception, int *status);
// The Perl value (SV *) of compiling `source` in the default interpreter, or
// null with the reason appended.
void *KelPerlObjC_CompileSource(const char *source, ZNDStr *err);

#endif
