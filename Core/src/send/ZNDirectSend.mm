// The script methods a bridge runs itself: found as the runtime would
// dispatch to them, their body taken under the method lock, and the texts
// of a failed run.
#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/Bridge/ZNDirectSend.h>
#include <KelCore/Bridge/ZNDispatch.h>
#include <KelCore/ZNType.h>

namespace {

// The method a send from `*cls` at `*index` finds, with its body when it is
// a script method of `lang`; under the lock.
int findLocked(ZNLang *lang, ZNDirectTakeFunc take, void *context, id receiver, Class *cls,
               int *index, SEL selector, ZNDirectMethod *out, ZNMethodRecord **record) {
    ZNDStrHolder ignored;
    ZNMethodLockGuard guard;
    if (!ZNSend_FindMethod(receiver, cls, selector, index, &out->desc, record, ignored.get()))
        return -1;
    out->found = 1;
    if (!*record || out->desc.synthesized || ZNMethod_RecordLang(*record) != lang)
        return -1;
    // Only where the runtime would run it: a compiled method that replaced
    // it in its list goes through the runtime.
    ZNMethodRecord *closureRecord = nullptr;
    if (!ZNClosure_Info(out->desc.imp, nullptr, nullptr, &closureRecord) ||
        closureRecord != *record)
        return -1;
    return take(*record, context, &out->body);
}

void notImplemented(ZNDStr *err, ZNLang *lang, Class cls, SEL selector) {
    ZNDStr_Appendf(err, "%s method ", lang->name);
    ZNMethod_AppendName(err, cls, selector);
    ZNDStr_Append(err, " is not implemented", -1);
}

} // namespace

extern "C" int ZNDirect_FindMethod(const ZNDirectKind *kind, ZNLang *lang, ZNDirectTakeFunc take,
                                   void *context, id receiver, Class cls, int index, SEL selector,
                                   ZNDirectMethod *out, ZNDStr *err) {
    *out = ZNDirectMethod{};
    bool plain = !cls && !index;
    if (plain) {
        // The script methods this thread ran before need no look-up.
        if (const ZNDirectEntry *entry = ZNDirect_Find(kind, receiver, selector)) {
            out->desc = entry->desc;
            out->owner = entry->owner;
            out->depth = entry->depth;
            kind->keep(entry->body);
            out->body = entry->body;
            return 0;
        }
    }
    // A method the class lacks is forwarded, which may run scripts: never
    // under the lock, and it has no record anyway.
    if (!class_respondsToSelector(cls ? cls : object_getClass(receiver), selector))
        return -1;
    Class owner = cls;
    int depth = index;
    ZNMethodRecord *record = nullptr;
    int rc = findLocked(lang, take, context, receiver, &owner, &depth, selector, out, &record);
    out->owner = owner;
    out->depth = depth;
    out->record = record;
    // What a plain send runs now, asked outside the lock (a class's first
    // message may run its +initialize).
    if (rc == 0 && plain && out->body && ZNSend_CurrentImp(receiver, selector) != out->desc.imp) {
        kind->drop(out->body);
        out->body = nullptr;
        rc = -1;
    }
    if (rc < 0) {
        if (plain && out->found) {
            // Kept as looked up with its record: the next send of a
            // compiled method is known to need no look-up.
            out->entry = ZNSend_CacheMethod(receiver, selector, &out->desc, 1, record);
            out->compiled = !record;
        }
        return -1;
    }
    if (!out->body) {
        notImplemented(err, lang, owner, selector);
        return 1;
    }
    if (plain)
        ZNDirect_Store(kind, receiver, selector, &out->desc, owner, depth, out->body);
    return 0;
}

extern "C" int ZNDirect_SignatureFits(const char *types, int count) {
    if (!types || !*types)
        return 0;
    int n = 0;
    for (const char *type = ZNType_SkipWithOffset(types); type && *type;
         type = ZNType_SkipWithOffset(type))
        n++;
    return n == count;
}

extern "C" int ZNDirect_CoerceArgument(ZNDStr *err, ZNLang *lang, void *value, void **outValue,
                                       const char *type, int k, Class owner, SEL selector) {
    int failed = ZNCValue_Coerce(err, lang, value, outValue, type, 0);
    if (failed) {
        ZNDStr_Appendf(err, "\n  (while coercing argument #%d for ", k);
        ZNMethod_AppendName(err, owner, selector);
        ZNDStr_Append(err, ")", 1);
    }
    return failed;
}

extern "C" int ZNDirect_CoerceResult(ZNDStr *err, ZNLang *lang, void *value, void **outValue,
                                     const char *type, Class owner, SEL selector) {
    int failed = ZNCValue_Coerce(err, lang, value, outValue, type, 0);
    if (failed) {
        ZNDStr_Append(err, "\n  (while coercing value returned from ", -1);
        ZNMethod_AppendName(err, owner, selector);
        ZNDStr_Append(err, ")", 1);
    }
    return failed;
}
