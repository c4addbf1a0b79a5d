// Safe points of a plain perl (see KelPerlSafePoint.h).
#include "interp/KelPerlSafePoint.h"
#include "interp/KelPerlObjC.h"

void KelPerl_DrainBasePool(KelPerlNesting &n) {
    // A -dealloc that runs Perl code may reach a safe point of its own.
    n.draining = true;
    KelPerlObjC_DrainPoolIfInnermost(n.basePool);
    n.draining = false;
}

void KelPerl_SetBasePool(id pool) {
    tKelPerlNesting.basePool = pool;
    tKelPerlNesting.baseCount = pool ? ZNSend_PoolCountAddress(pool) : nullptr;
}
