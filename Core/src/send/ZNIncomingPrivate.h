// What the core's per-thread records need of incoming calls.
#ifndef KELCORE_ZNINCOMINGPRIVATE_H
#define KELCORE_ZNINCOMINGPRIVATE_H

#include <KelCore/Bridge/ZNThread.h>

// Frees the record's return buffer (its thread makes no more calls).
void ZNIncoming_FreeReturnBuffer(ZNThreadState *record);

#endif
