/*
 * ZNMethodContext: the method context of the thread while a script
 * method's body runs ({receiver, defining class} and the method-list depth
 * of the running definition), restored when the body ends, also by an
 * exception.  For the bridges' dispatch functions (C++ only).
 */
#ifndef KELCORE_ZNMETHODCONTEXT_H
#define KELCORE_ZNMETHODCONTEXT_H

#include <KelCore/Bridge/ZNThread.h>

#include <objc/runtime.h>

#ifdef __cplusplus

class ZNMethodContext {
  public:
    ZNMethodContext(ZNThreadState *thread, id receiver, Class cls, int depth)
        : thread_(thread), savedFrame_(thread->methodFrame), savedDepth_(thread->methodListDepth) {
        words_[0] = receiver;
        words_[1] = (id)cls;
        thread->methodFrame = words_;
        thread->methodListDepth = depth;
    }
    ~ZNMethodContext() {
        thread_->methodFrame = savedFrame_;
        thread_->methodListDepth = savedDepth_;
    }
    ZNMethodContext(const ZNMethodContext &) = delete;
    ZNMethodContext &operator=(const ZNMethodContext &) = delete;

  private:
    ZNThreadState *thread_;
    void *savedFrame_;
    int savedDepth_;
    id words_[2];
};

#endif

#endif
