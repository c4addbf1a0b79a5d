/*
 * The lifetime rule of a bridge's per-thread cache of the NSStrings it
 * makes of a send's text arguments.  The bridge keeps the entries (keyed
 * and compared its own way), each with a retain of its string and the
 * send given the string (its user); a string is handed to a send without
 * a retain of its own.  So an entry's user stays the oldest running send
 * given the string, and a string let go of while its user runs is kept
 * until that send has returned.  One ZNTextSends a thread and bridge
 * counts the sends running, each bracketed by ZNText_SendBegins and
 * ZNText_SendEnds; a send converts its arguments until its next send
 * begins or ends or until ZNText_ArgumentsDone.
 */
#ifndef KELCORE_ZNTEXTCACHE_H
#define KELCORE_ZNTEXTCACHE_H

#include <KelCore/ZNDefs.h>
#include <KelCore/Bridge/ZNThread.h>
#include <objc/objc.h>

ZN_BEGIN_DECLS

/* Sends nested deeper convert their arguments each time. */
#define ZNTEXT_DEPTHS 64

/* The send a string was given to: its depth (1 for the outermost) and serial. */
typedef struct ZNTextUser {
    int depth;
    unsigned long serial;
} ZNTextUser;

typedef struct ZNTextSends {
    unsigned long running[ZNTEXT_DEPTHS]; /* the serials of the sends running, by depth */
    unsigned long serial;
    int depth;     /* the send converting its arguments, or 0 (none, or nested too deep) */
    int deepest;   /* the sends running */
    void *retired; /* the strings let go of while their user runs (the core's) */
} ZNTextSends;

/* Whether `user` is still running. */
static inline int ZNText_Runs(const ZNTextSends *sends, ZNTextUser user) {
    return user.depth > 0 && user.depth <= sends->deepest &&
           sends->running[user.depth] == user.serial;
}

/* An entry's string given to the send converting its arguments (sends->depth nonzero). */
static inline void ZNText_Give(const ZNTextSends *sends, ZNTextUser *user) {
    if (!ZNText_Runs(sends, *user)) {
        user->depth = sends->depth;
        user->serial = sends->running[sends->depth];
    }
}

/* The send at `depth` (1 for the outermost) begins and converts its arguments. */
ZN_EXPORT void ZNText_SendBegins(ZNTextSends *sends, int depth);
/* Its arguments are converted. */
static inline void ZNText_ArgumentsDone(ZNTextSends *sends) { sends->depth = 0; }
/* The send at `depth` has returned: the strings kept for it are released. */
ZN_EXPORT void ZNText_SendEnds(ZNTextSends *sends, int depth);
/* Lets go of an entry's retain of `string`: at once, or once `user` has returned. */
ZN_EXPORT void ZNText_LetGo(ZNTextSends *sends, id string, ZNTextUser user);
/* Releases the strings still kept (the thread's end). */
ZN_EXPORT void ZNText_Free(ZNTextSends *sends);

ZN_END_DECLS

#ifdef __cplusplus
/*
 * The calling thread's cache of a bridge, of type T (which holds its
 * ZNTextSends): made on first use, deleted when the thread ends, so that
 * T's destructor lets its entries go; the process's end leaves them.
 * find() is null before the first use.
 */
template <class T> class ZNTextThreadCache {
  public:
    static T &get() { return current ? *current : make(); }
    static T *find() { return current; }

  private:
    struct Owner {
        T *cache = nullptr;
        ~Owner() {
            if (cache && !ZNThread_ProcessExiting())
                delete cache;
        }
    };
    static T &make() {
        current = new T;
        owner.cache = current;
        return *current;
    }
    static inline thread_local T *current = nullptr;
    static inline thread_local Owner owner;
};
#endif

#endif
