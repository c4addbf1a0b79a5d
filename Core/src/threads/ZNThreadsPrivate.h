// What the rest of the core needs of the per-thread state and temporary
// memory: their start-up steps.
#pragma once

#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

/* The cyclic pool, built with the compiled option defaults; the thread
   records after the options have been read. */
void ZNInit_CyclicPool(void);
void ZNInit_ThreadRecords(void);

ZN_END_DECLS
