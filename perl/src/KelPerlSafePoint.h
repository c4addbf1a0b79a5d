// Safe points of a plain perl.  A Perl program runs no run loop, so what
// its sends leave autoreleased in the thread's base pool (the pool the
// bridge made for a thread that had none) goes at the end of each call from
// Perl that no Objective-C code lies below: no send from Perl and no call of
// Perl from Objective-C is in progress on the thread, and no other pool is
// open.  Perl's references retain their objects, so nothing Perl holds goes.
#ifndef KELPERL_KELPERLSAFEPOINT_H
#define KELPERL_KELPERLSAFEPOINT_H

struct KelPerlNesting {
    int sends;     // sends from Perl in progress
    int inbound;   // calls of Perl code from Objective-C in progress
    bool basePool; // the bridge made this thread's base pool
    bool draining;
};
extern thread_local KelPerlNesting tKelPerlNesting;

// Empties the base pool (a -release that raises there is a warning).
void KelPerl_DrainBasePool(void);

// The end of a call from Perl: the base pool is emptied when nothing is below.
inline void KelPerl_SafePoint(void) {
    const KelPerlNesting &n = tKelPerlNesting;
    if (n.basePool && !n.sends && !n.inbound && !n.draining)
        KelPerl_DrainBasePool();
}

// Bracket every call of Perl code from Objective-C (and a send from Perl).
inline void KelPerl_InboundBegins(void) { tKelPerlNesting.inbound++; }
inline void KelPerl_InboundEnds(void) { tKelPerlNesting.inbound--; }

#endif
