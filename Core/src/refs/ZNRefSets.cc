// Set operations on object sets (hash tables with one-word keys).
#include <KelCore/ZNLog.h>
#include <KelCore/ZNRef.h>

namespace {

// The answer is returned as well as asserted, so callers leave both tables untouched if execution
// goes on after a failed check.
bool oneWordKeys(const ZNHashTable *table) {
    bool ok = table && table->keyType == ZNHASH_ONE_WORD_KEYS;
    ZNAssert(ok);
    return ok;
}

} // namespace

extern "C" void ZNSet_Add(ZNHashTable *destination, ZNHashTable *source) {
    if (!oneWordKeys(destination) || !oneWordKeys(source))
        return;
    ZNHashSearch search;
    for (ZNHashEntry *e = ZNHash_FirstEntry(source, &search); e; e = ZNHash_NextEntry(&search)) {
        int isNew = 0;
        // A key already in the destination keeps its own value; only an entry made here takes the
        // source's value.
        ZNHashEntry *added = ZNHash_CreateEntry(destination, ZNHash_GetKey(e), &isNew);
        if (isNew)
            ZNHash_SetValue(added, ZNHash_GetValue(e));
    }
}

extern "C" void ZNSet_Union(ZNHashTable *destination, ZNHashTable *a, ZNHashTable *b) {
    // The destination is not emptied first. A key in both sets gets its value from a, because a is
    // added before b.
    ZNSet_Add(destination, a);
    ZNSet_Add(destination, b);
}

extern "C" void ZNSet_Remove(ZNHashTable *destination, ZNHashTable *source) {
    if (!oneWordKeys(destination) || !oneWordKeys(source))
        return;
    ZNHashSearch search;
    for (ZNHashEntry *e = ZNHash_FirstEntry(source, &search); e; e = ZNHash_NextEntry(&search))
        if (ZNHashEntry *found = ZNHash_FindEntry(destination, ZNHash_GetKey(e)))
            ZNHash_DeleteEntry(found);
}

extern "C" void ZNSet_AddDifference(ZNHashTable *destination, ZNHashTable *a, ZNHashTable *b) {
    // A null b counts as the empty set.
    if (!b) {
        ZNSet_Add(destination, a);
        return;
    }
    if (!oneWordKeys(destination) || !oneWordKeys(a) || !oneWordKeys(b))
        return;
    ZNHashSearch search;
    for (ZNHashEntry *e = ZNHash_FirstEntry(a, &search); e; e = ZNHash_NextEntry(&search)) {
        // b only filters what comes from a: with a {1, 2}, b {2} and destination {2, 3}, the
        // result is {1, 2, 3}.
        if (ZNHash_FindEntry(b, ZNHash_GetKey(e)))
            continue;
        int isNew = 0;
        ZNHashEntry *added = ZNHash_CreateEntry(destination, ZNHash_GetKey(e), &isNew);
        if (isNew)
            ZNHash_SetValue(added, ZNHash_GetValue(e));
    }
}
