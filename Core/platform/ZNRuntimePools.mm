// GNUstep Base's autorelease pools from the inside (see ZNRuntimePools.h).
// A pool keeps its objects in a chain of arrays from `_released_head`, in
// the order they came, `_released` being the array the next one goes to
// (arrays before it may be empty after -emptyPool); `_released_count`
// counts them all.  The thread's current pool is the first word of the
// NSThread's `_autorelease_vars`.
#include "ZNRuntimePools.h"

#import <Foundation/NSAutoreleasePool.h>
#import <Foundation/NSException.h>
#import <Foundation/NSNotification.h>
#import <Foundation/NSThread.h>
#import <GNUstepBase/NSThread+GNUstepBase.h>

#include <KelCore/Bridge/ZNThread.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

#include <objc/runtime.h>
#include <string.h>

#include <atomic>
#include <vector>

namespace {

// What releasing the dropped objects autoreleases is dropped in turn, this
// many times at most.
constexpr int kRounds = 16;

struct Layout {
    bool usable = false;
    ptrdiff_t threadVars = -1, parent = -1, child = -1, released = -1, head = -1, count = -1;
};

ptrdiff_t offsetOf(Class cls, const char *name, const char *typePrefix) {
    Ivar ivar = cls ? class_getInstanceVariable(cls, name) : nullptr;
    const char *type = ivar ? ivar_getTypeEncoding(ivar) : nullptr;
    return type && strncmp(type, typePrefix, strlen(typePrefix)) == 0 ? ivar_getOffset(ivar) : -1;
}

const Layout &layout() {
    static const Layout found = [] {
        Layout l;
        Class pool = [NSAutoreleasePool class];
        const char *list = "^{autorelease_array_list=";
        l.threadVars = offsetOf([NSThread class], "_autorelease_vars", "{autorelease_thread_vars=");
        l.parent = offsetOf(pool, "_parent", "@");
        l.child = offsetOf(pool, "_child", "@");
        l.released = offsetOf(pool, "_released", list);
        l.head = offsetOf(pool, "_released_head", list);
        l.count = offsetOf(pool, "_released_count", "I");
        l.usable = l.threadVars >= 0 && l.parent >= 0 && l.child >= 0 && l.released >= 0 &&
                   l.head >= 0 && l.count >= 0;
        return l;
    }();
    return found;
}

template <class T> T &field(id object, ptrdiff_t offset) {
    return *reinterpret_cast<T *>(reinterpret_cast<char *>(object) + offset);
}

// The thread's pool variables, or null while it has no NSThread (its end
// releases the NSThread before later exit handlers run).
struct autorelease_thread_vars *threadVars() {
    NSThread *thread = GSCurrentThread();
    return thread ? &field<struct autorelease_thread_vars>(thread, layout().threadVars) : nullptr;
}

id currentPool() {
    struct autorelease_thread_vars *vars = threadVars();
    return vars ? vars->current_pool : nil;
}

// NSThread exit notifications posted so far, on any thread: a kept place
// is good while none came since it was kept.
std::atomic<unsigned long> exitsPosted{0};
// The NSThread whose exit notification was posted last on this thread
// (only compared, never used): while it is still the thread's current
// one, its unregistration is running, and at its end the NSThread may be
// freed, so no place is kept.
__thread void *tLeaving = nullptr;

} // namespace

@interface ZNRtPoolExitWatch : NSObject
@end

@implementation ZNRtPoolExitWatch
- (void)threadWillExit:(NSNotification *)notification {
    (void)notification;
    tLeaving = GSCurrentThread();
    exitsPosted.fetch_add(1, std::memory_order_acq_rel);
}
@end

namespace {

void watchExits() {
    static ZNRtPoolExitWatch *watch = [] {
        ZNRtPoolExitWatch *made = [ZNRtPoolExitWatch new];
        [[NSNotificationCenter defaultCenter] addObserver:made
                                                 selector:@selector(threadWillExit:)
                                                     name:NSThreadWillExitNotification
                                                   object:nil];
        return made;
    }();
    (void)watch;
}

// The thread's pool variables asked of GNUstep, kept in `place` where the
// rule allows.
__attribute__((noinline)) struct autorelease_thread_vars *keepVars(ZNRtPoolPlace *place) {
    place->vars = nullptr;
    // Watched before anything is kept: a notification it missed could
    // only be of a thread that kept nothing.
    watchExits();
    unsigned long epoch = exitsPosted.load(std::memory_order_acquire);
    NSThread *thread = GSCurrentThread();
    if (!thread)
        return nullptr;
    struct autorelease_thread_vars *vars =
        &field<struct autorelease_thread_vars>(thread, layout().threadVars);
    if ((void *)thread == tLeaving)
        return vars;
    tLeaving = nullptr;
    place->vars = vars;
    place->epoch = epoch;
    return vars;
}

struct autorelease_thread_vars *placeVars(ZNRtPoolPlace *place) {
    if (!place)
        return threadVars();
    if (place->vars && place->epoch == exitsPosted.load(std::memory_order_acquire))
        return static_cast<struct autorelease_thread_vars *>(place->vars);
    return keepVars(place);
}

id currentPoolIn(ZNRtPoolPlace *place) {
    struct autorelease_thread_vars *vars = placeVars(place);
    return vars ? vars->current_pool : nil;
}

void warnRaised(id raised) {
    NSString *name = nil, *reason = nil;
    if ([raised isKindOfClass:[NSException class]]) {
        name = [(NSException *)raised name];
        reason = [(NSException *)raised reason];
    }
    ZNWarning("Exception while an autorelease pool was emptied: %s: %s",
              name ? [name UTF8String] : object_getClassName(raised),
              reason ? [reason UTF8String] : "");
}

// Whether `pool` is the current pool or one of its parents.
bool isThreads(const Layout &l, id current, id pool) {
    for (id p = current; p; p = field<id>(p, l.parent))
        if (p == pool)
            return true;
    return false;
}

bool isThreads(const Layout &l, id pool) { return isThreads(l, currentPool(), pool); }

// The objects a release takes out: most sends leave a few.
class Taken {
  public:
    void push_back(id object) {
        if (count_ < kInline)
            inline_[count_] = object;
        else
            more_.push_back(object);
        count_++;
    }
    void clear() {
        count_ = 0;
        more_.clear();
    }
    size_t size() const { return count_; }
    id operator[](size_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }

  private:
    static constexpr size_t kInline = 8;
    id inline_[kInline];
    std::vector<id> more_;
    size_t count_ = 0;
};

// Takes the objects after the first `keep` out of the pool's arrays.
void takeAfter(const Layout &l, id pool, unsigned keep, Taken &out) {
    array_list_struct *from = nullptr;
    for (array_list_struct *node = field<array_list_struct *>(pool, l.head); node;
         node = node->next) {
        if (!from && keep >= node->count) {
            keep -= node->count;
            continue;
        }
        unsigned start = from ? 0 : keep;
        if (!from)
            from = node;
        for (unsigned i = start; i < node->count; i++) {
            out.push_back(node->objects[i]);
            node->objects[i] = nil;
        }
        node->count = start;
    }
    // The first array with room: later ones are empty now.
    if (from)
        field<array_list_struct *>(pool, l.released) = from;
}

} // namespace

extern "C" ZNRtPoolMark ZNRt_PoolMarkIn(ZNRtPoolPlace *place) {
    const Layout &l = layout();
    if (!l.usable)
        return ZNRtPoolMark{nullptr, 0};
    id pool = currentPoolIn(place);
    return ZNRtPoolMark{pool, pool ? field<unsigned>(pool, l.count) : 0};
}

extern "C" ZNRtPoolMark ZNRt_PoolMark(void) { return ZNRt_PoolMarkIn(nullptr); }

extern "C" int ZNRt_PoolAddedSince(ZNRtPoolMark mark) {
    const Layout &l = layout();
    id pool = static_cast<id>(mark.pool);
    return !l.usable || !pool || currentPool() != pool ||
           field<unsigned>(pool, l.count) != mark.count;
}

extern "C" void *ZNRt_CurrentPool(void) {
    if (!layout().usable) {
        static Class poolClass = [NSAutoreleasePool class];
        return [poolClass currentPool];
    }
    return currentPool();
}

extern "C" void *const *ZNRt_CurrentPoolWord(void) {
    if (!layout().usable)
        return nullptr;
    struct autorelease_thread_vars *vars = threadVars();
    return vars ? reinterpret_cast<void *const *>(&vars->current_pool) : nullptr;
}

extern "C" void *ZNRt_PoolParent(void *pool) {
    const Layout &l = layout();
    return pool && l.usable ? field<id>(static_cast<id>(pool), l.parent) : nullptr;
}

extern "C" int ZNRt_PoolIsOpen(void *pool) {
    const Layout &l = layout();
    return pool && l.usable && isThreads(l, static_cast<id>(pool));
}

extern "C" void ZNRt_PoolReleaseSinceIn(ZNRtPoolMark mark, ZNRtPoolPlace *place) {
    const Layout &l = layout();
    id pool = static_cast<id>(mark.pool);
    if (!pool || !l.usable)
        return;
    // The current pool is asked again only after a pool is released here,
    // whose objects' deallocation may run anything, even what replaces the
    // thread's NSThread (a kept place sees that from the exit notification).
    id current = currentPoolIn(place);
    if (!isThreads(l, current, pool))
        return;
    // Pools a raise left open, innermost first as their release goes.
    for (int attempt = 0; attempt < kRounds; attempt++) {
        id child = field<id>(pool, l.child);
        if (!child || !isThreads(l, current, child))
            break;
        if (id raised = ZNGuard([&] { [(NSAutoreleasePool *)child release]; }))
            warnRaised(raised);
        current = currentPoolIn(place);
    }
    if (current != pool)
        return;
    Taken dropped;
    for (int round = 0; round < kRounds && field<unsigned>(pool, l.count) > mark.count; round++) {
        dropped.clear();
        takeAfter(l, pool, mark.count, dropped);
        field<unsigned>(pool, l.count) = mark.count;
        for (size_t i = 0; i < dropped.size(); i++)
            if (id object = dropped[i])
                if (id raised = ZNGuard([&] { [object release]; }))
                    warnRaised(raised);
    }
}

extern "C" void ZNRt_PoolReleaseSince(ZNRtPoolMark mark) { ZNRt_PoolReleaseSinceIn(mark, nullptr); }
