// One lock for everything WebScript shares between threads (scopes,
// definitions, the evaluation of trees).  A thread holds it while it runs
// WebScript and lets go of it while a send runs compiled code, so that a
// thread waiting for another one never waits for WebScript it holds.
#pragma once

#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>

namespace nms {

// Take and give back; recursive within a thread.
void lockEnter();
void lockLeave();
// Gives the lock back whole for a while; returns what resume takes back.
int lockSuspend();
void lockResume(int depth);

// Holds the lock for a scope that raises nothing.
struct Locked {
    Locked() { lockEnter(); }
    ~Locked() { lockLeave(); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
};

// Runs `work` holding the lock; what it raises passes out after the lock is
// given back.
template <class F> void locked(F work) {
    lockEnter();
    id raised = ZNGuard(work);
    lockLeave();
    if (raised)
        ZNException_Reraise(raised);
}

} // namespace nms
