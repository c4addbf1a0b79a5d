// Objective-C work run for a call from Python outside any send, which may
// raise.
#ifndef KELPY_KELPYGUARD_H
#define KELPY_KELPYGUARD_H

#include "interp/KelPyPrivate.h"

#include <KelCore/ZNException.h>

#ifdef __cplusplus
/*
 * Runs the work under the core's clean guard: what a raise autoreleased
 * goes at once, where the thread's lasting pool would keep it until the
 * thread ends.  The raised object, and what its handling autoreleases (in
 * a pool made once it was caught), live until this object goes.
 */
class KelPyGuard {
  public:
    KelPyGuard() = default;
    ~KelPyGuard();
    KelPyGuard(const KelPyGuard &) = delete;
    KelPyGuard &operator=(const KelPyGuard &) = delete;

    // The raised object, or nil.
    template <class F> id run(F &&work) {
        id raised = ZNGuardClean(static_cast<F &&>(work));
        if (raised)
            keep(raised);
        return raised;
    }

  private:
    void keep(id raised);
    id raised_ = nil;
    id pool_ = nil;
};
#endif

#endif
