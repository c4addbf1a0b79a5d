/*
 * The one place where Objective-C exceptions are caught.
 *
 * Objective-C++ compiled by g++ cannot catch NSExceptions (the process
 * crashes in the C++ personality routine), but an exception unwinds through
 * Objective-C++ frames, libffi calls and closures.  Code that must stop an
 * exception runs the protected work through ZNException_Guard.
 */
#ifndef KELCORE_ZNEXCEPTION_H
#define KELCORE_ZNEXCEPTION_H

#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

typedef void (*ZNGuardedFunction)(void *context);

/*
 * Calls function(context).  Returns nil when it returned normally, else the
 * object that was raised (retained and autoreleased in the caller's pool).
 */
ZN_EXPORT id ZNException_Guard(ZNGuardedFunction function, void *context);

/*
 * ZNException_Guard that leaves nothing of a raise in the thread's pools,
 * for callers whose pool lasts (a script's loop may catch without end):
 * when the function raises, the pools it left open and what it
 * autoreleased into the current pool (the raised object, its reason, what
 * the raiser made) go as a pool around the call would have let them go,
 * and the raised object comes back retained, for the caller to release.
 * What a call that returns normally autoreleases stays where it went.
 */
ZN_EXPORT id ZNException_GuardClean(ZNGuardedFunction function, void *context);

/*
 * A place in the calling thread's current autorelease pool, for code that
 * calls without a pool of its own (one costs more than a short call) and
 * finds that the call raised: ZNPool_ReleaseSince then lets go of what was
 * autoreleased into that pool after the place, and of the pools made
 * since, as a pool made there would have.  Nothing when the pool is no
 * longer the thread's.
 */
typedef struct ZNPoolMark {
    void *pool;
    unsigned count;
} ZNPoolMark;
ZN_EXPORT ZNPoolMark ZNPool_Mark(void);
ZN_EXPORT void ZNPool_ReleaseSince(ZNPoolMark mark);

/* Raises an object caught by ZNException_Guard again. */
ZN_EXPORT ZN_NORETURN void ZNException_Reraise(id exception);

/*
 * Names of the system's exceptions (NSString objects): a failure of the
 * core, a failed value conversion, a script error turned into an exception,
 * and a message that an object of the system does not understand (nil
 * until set; ZNKelSysException stands in for it meanwhile).
 */
ZN_EXPORT extern id ZNKelSysException;
ZN_EXPORT extern id ZNTypeConversionException;
ZN_EXPORT extern id ZNInterpErrorException;
ZN_EXPORT extern id ZNVantorDoesNotRecognizeException;

ZN_END_DECLS

#ifdef __cplusplus
#include <type_traits>

/* Runs a callable under ZNException_Guard; returns the raised object or nil. */
template <class F> id ZNGuard(F &&f) {
    using Fn = typename std::remove_reference<F>::type;
    return ZNException_Guard([](void *c) { (*static_cast<Fn *>(c))(); },
                             const_cast<void *>(static_cast<const void *>(&f)));
}

/* Runs a callable under ZNException_GuardClean; the raised object (retained) or nil. */
template <class F> id ZNGuardClean(F &&f) {
    using Fn = typename std::remove_reference<F>::type;
    return ZNException_GuardClean([](void *c) { (*static_cast<Fn *>(c))(); },
                                  const_cast<void *>(static_cast<const void *>(&f)));
}
#endif

#endif
