// Safe points of a plain perl (see KelPerlSafePoint.h).
#include "KelPerlSafePoint.h"
#include "KelPerlObjC.h"

thread_local KelPerlNesting tKelPerlNesting;

void KelPerl_DrainBasePool(void) {
    // A -dealloc that runs Perl code may reach a safe point of its own.
    KelPerlNesting &n = tKelPerlNesting;
    n.draining = true;
    KelPerlObjC_DrainBasePool();
    n.draining = false;
}
