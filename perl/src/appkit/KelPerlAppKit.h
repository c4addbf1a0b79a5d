// The Objective-C side of the package AppKit (KelPerlAppKitObjC.mm), as
// plain C calls for its XSUBs (KelPerlAppKit.cpp).  The AppKit integration
// and the browser are reached by name through the core, never linked.
// Functions that fail append their message to `err` and answer false.
#ifndef KELPERL_KELPERLAPPKIT_H
#define KELPERL_KELPERLAPPKIT_H

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNDefs.h>

// +[ZNInterp loadAppKit], inside a pool.
bool KelPerlAppKit_Load(void);
// ZNApplication when it and NSApplication are known to the runtime, else Nil.
Class KelPerlAppKit_ApplicationClass(void);
bool KelPerlAppKit_IsApplicationClass(Class cls);
// Perl code run from the run loop after `delay` seconds by the interpreter
// object of `perlInterpreter`, through evalStringReportError: (its error is
// logged and shown, never raised into the loop).
bool KelPerlAppKit_Schedule(void *perlInterpreter, const char *code, double delay, ZNDStr *err);
// Makes the application of class `cls` with the nib when there is none
// yet, schedules `code` (may be null) and runs the application unless it
// runs already; returns when its run loop ends.
bool KelPerlAppKit_Run(void *perlInterpreter, Class cls, const char *nib, const char *code,
                       ZNDStr *err);
// The browser on the object and path.
bool KelPerlAppKit_Browse(id object, id path, ZNDStr *err);
// A window interactor on the default Perl interpreter.
bool KelPerlAppKit_Interact(ZNDStr *err);
#endif
