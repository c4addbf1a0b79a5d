// The WebScript lock: a mutex with a per-thread depth.
#include "NMSLock.h"

#include <mutex>

namespace nms {
namespace {
std::mutex &mutex() {
    static std::mutex &m = *new std::mutex; // never destroyed: threads may run at exit
    return m;
}
thread_local int tDepth;
} // namespace

void lockEnter() {
    if (tDepth++ == 0)
        mutex().lock();
}

void lockLeave() {
    if (--tDepth == 0)
        mutex().unlock();
}

int lockSuspend() {
    int depth = tDepth;
    if (depth) {
        tDepth = 0;
        mutex().unlock();
    }
    return depth;
}

void lockResume(int depth) {
    if (depth) {
        mutex().lock();
        tDepth = depth;
    }
}

} // namespace nms
