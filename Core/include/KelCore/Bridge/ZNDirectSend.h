/*
 * Sends a bridge runs itself when they reach a script method of its own
 * language: the method found as the runtime would dispatch to it, its
 * body taken for the run, and the failure texts of such a run, which are
 * those of a call through the runtime.  Plain sends keep what they found
 * in the direct cache (Bridge/ZNDirectCache.h); a compiled method found so
 * goes into the send cache as known to have no record, so that the next
 * send takes it from there.  The bridge gives only its conversions and
 * the run of its body.
 */
#ifndef KELCORE_ZNDIRECTSEND_H
#define KELCORE_ZNDIRECTSEND_H

#include <KelCore/Bridge/ZNDirectCache.h>

ZN_BEGIN_DECLS

/*
 * Takes the body of `record` (of the bridge's language) for a run on the
 * calling thread, under the method lock: 0 with *outBody counted for the
 * caller (null: the record has no body), or -1 when the send goes through
 * the runtime instead (a body of another interpreter or thread, or none
 * the bridge runs itself).  `context` is ZNDirect_FindMethod's.
 */
typedef int (*ZNDirectTakeFunc)(ZNMethodRecord *record, void *context, void **outBody);

/* What ZNDirect_FindMethod found. */
typedef struct ZNDirectMethod {
    ZNMethodDesc desc;
    Class owner; /* the class whose method list holds the method */
    int depth;   /* that list's index */
    void *body;  /* counted for the caller (give it back with kind->drop), or null */
    /* With -1: 1 when the find found the method (desc, owner, depth and
     * record are what ZNSend_FindMethod gave, to send it by); and for a
     * plain send, 1 when it has no record (a compiled method), and the send
     * cache's entry that now holds it (or null). */
    int found;
    int compiled;
    ZNMethodRecord *record;
    ZNSendCacheEntry *entry;
} ZNDirectMethod;

/*
 * The script method of `lang` a send of `selector` to `receiver` runs: a
 * plain send (cls Nil and index 0), or a super or ex send from `cls` at
 * `index` as ZNSend_FindMethod takes them.  Returns 0 with *out filled;
 * 1 with "<language> method -[Class sel] is not implemented" appended to
 * `err` (a record without body); -1 when the send goes through the
 * runtime: a method the class lacks (forwarded, never looked at under the
 * lock), a compiled one, one of another language, one a compiled method
 * replaced in its list, or one `take` refuses.  A plain send's find is
 * kept in the caches.
 */
ZN_EXPORT int ZNDirect_FindMethod(const ZNDirectKind *kind, ZNLang *lang, ZNDirectTakeFunc take,
                                  void *context, id receiver, Class cls, int index, SEL selector,
                                  ZNDirectMethod *out, ZNDStr *err);

/* Whether `types` has a type for each of `count` values (the receiver and selector included). */
ZN_EXPORT int ZNDirect_SignatureFits(const char *types, int count);

/*
 * ZNCValue_Coerce of argument `k` (counted from the receiver) or of the
 * result of a direct run of `selector` from `owner`'s method, with the
 * text a run through the runtime appends on failure ("\n  (while coercing
 * argument #k for -[Class sel])", "\n  (while coercing value returned
 * from -[Class sel])").  ZNCValue_Coerce's result.
 */
ZN_EXPORT int ZNDirect_CoerceArgument(ZNDStr *err, ZNLang *lang, void *value, void **outValue,
                                      const char *type, int k, Class owner, SEL selector);
ZN_EXPORT int ZNDirect_CoerceResult(ZNDStr *err, ZNLang *lang, void *value, void **outValue,
                                    const char *type, Class owner, SEL selector);

ZN_END_DECLS

#endif
