/*
 * Entries into a language from Objective-C: an evaluation of text or of a
 * file, or an invocation of compiled code, in every bridge.
 *
 * Languages nest through each other (a Tcl procedure evaluates Python that
 * evaluates Tcl...) on one C stack, which their own recursion limits do not
 * see, and each level's error text carries the levels below it.  Every
 * entry runs through ZNInterp_Enter, which refuses an entry while the
 * thread's stack is too short for one more level, and bounds the error
 * text that leaves it.
 */
#ifndef KELCORE_ZNINTERPENTRY_H
#define KELCORE_ZNINTERPENTRY_H

#include <KelCore/ZNDefs.h>
#include <KelCore/ZNException.h>

ZN_BEGIN_DECLS

/* The most characters of an error's reason that leave an entry. */
#define ZNINTERP_ERROR_TEXT_LIMIT 8192

/*
 * Runs function(context) as an entry into a language.  When one more
 * nested level would leave the calling thread's stack too short, raises
 * ZNInterpErrorException "too many nested calls: the thread's stack is
 * nearly exhausted" instead.  An NSException that leaves the entry with a
 * longer reason than ZNINTERP_ERROR_TEXT_LIMIT is raised as a new one of
 * the same class, name and user information whose reason keeps the head
 * and the tail of the text and, between them, the reason of the innermost
 * entry that failed on the way (the levels in between are left out); any
 * other exception goes on unchanged.
 */
ZN_EXPORT void ZNInterp_Enter(ZNGuardedFunction function, void *context);

ZN_END_DECLS

#ifdef __cplusplus
#include <type_traits>

/* ZNInterp_Enter of a callable. */
template <class F> void ZNInterpEnter(F &&f) {
    using Fn = typename std::remove_reference<F>::type;
    ZNInterp_Enter([](void *c) { (*static_cast<Fn *>(c))(); },
                   const_cast<void *>(static_cast<const void *>(&f)));
}
#endif

#endif
