// Safe points of a plain perl.  A Perl program runs no run loop, so what
// its sends leave autoreleased in the thread's base pool (the pool the
// bridge made for a thread that had none) goes at the end of each call from
// Perl that no Objective-C code lies below: no send from Perl and no call of
// Perl from Objective-C is in progress on the thread, and no other pool is
// open.  Perl's references retain their objects, so nothing Perl holds goes.
#ifndef KELPERL_KELPERLSAFEPOINT_H
#define KELPERL_KELPERLSAFEPOINT_H

#include "interp/KelPerlObjC.h"
#include "convert/KelPerlTextCache.h"

#include <KelCore/Bridge/ZNSend.h>

struct KelPerlDirectSend;

struct KelPerlNesting {
    int sends;   // sends from Perl in progress
    int inbound; // calls of Perl code from Objective-C in progress
    bool draining;
    id basePool;               // the pool the bridge made for this thread, or nil
    const unsigned *baseCount; // the word that counts its objects, or null
    KelPerlDirectSend *direct; // the plain send from Perl the entry's direct step may run
};

// Makes `pool` the thread's base pool.
void KelPerl_SetBasePool(id pool);
extern thread_local KelPerlNesting tKelPerlNesting; // in KelPerlSend.cpp

// The thread's nesting, found once for a caller that uses it across calls:
// the compiler would ask for the thread's block of this library again after
// each call, which the opaque copy keeps it from.
inline KelPerlNesting &KelPerl_Nesting(void) {
    KelPerlNesting *nest = &tKelPerlNesting;
    __asm__("" : "+r"(nest));
    return *nest;
}

// Empties the base pool when no other pool is open above it (a -release
// that raises there is a warning).
void KelPerl_DrainBasePool(KelPerlNesting &n);

// The end of a call from Perl: the base pool is emptied when nothing is
// below and it holds objects.  `n` is the thread's tKelPerlNesting.
inline void KelPerl_SafePointIn(KelPerlNesting &n) {
    if (n.basePool && !n.sends && !n.inbound && !n.draining &&
        (n.baseCount ? *n.baseCount != 0 : ZNSend_PoolObjectCount(n.basePool) > 0))
        KelPerl_DrainBasePool(n);
}
inline void KelPerl_SafePoint(void) { KelPerl_SafePointIn(tKelPerlNesting); }

// Bracket every call of Perl code from Objective-C.
// A call in ends the arguments of the send that led to it.
inline void KelPerl_InboundBegins(void) {
    tKelPerlNesting.inbound++;
    KelPerlText_ArgumentsDone();
}
inline void KelPerl_InboundEnds(void) { tKelPerlNesting.inbound--; }

#endif
