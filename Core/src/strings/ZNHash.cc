// Hash tables: string keys, one-word keys, arrays of N words (Tcl_HashTable semantics).

#include <KelCore/ZNHash.h>
#include <KelCore/ZNLog.h>

#include "strings/ZNStringsPrivate.h"

#include <stdlib.h>
#include <string.h>

namespace {
// Chained hash tables whose key type decides how a key is hashed, compared and copied. A table
// starts on the buckets embedded in it and moves to a heap array four times as large when its
// entries reach the rebuild size. An entry carries its full hash, its bucket's address and its
// table, so growing hashes no key again and a deletion needs only the entry. ZNHash_Init must come
// first: the other calls panic on a table without the magic word. Values belong to the caller and
// are not freed here.
const unsigned TABLE_MAGIC = 0x5a4e4854u; // "ZNHT"
// Growth comes at an average of three entries a bucket, and four times the buckets bring that down
// to 0.75: 16 buckets holding 48 entries become 64.
const size_t REBUILD_MULTIPLIER = 3;
// Written into the bucket field of an entry as it is freed: the allocator
// leaves that word alone while the block is free, so a second deletion of
// the same entry is usually caught.
ZNHashEntry **const DEAD_BUCKET = (ZNHashEntry **)(uintptr_t)0xdead0dead0dead0dULL;

// Buckets are picked by the low bits alone, and aligned pointers used as one-word keys have zeros
// there. Folding the high bits down between multiplications lets the whole word decide the bucket.
inline size_t mix(size_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

size_t hashKey(const ZNHashTable *table, const void *key) {
    size_t h = 0;
    if (table->keyType == ZNHASH_STRING_KEYS) {
        // Nine times the hash so far plus the byte: "ab" gives 97, then 97 * 9 + 98 = 971, before
        // mix().
        for (const unsigned char *p = (const unsigned char *)key; *p; p++)
            h += (h << 3) + *p;
    } else if (table->keyType == ZNHASH_ONE_WORD_KEYS) {
        h = (size_t)(uintptr_t)key;
    } else {
        // Any other key type is itself the number of words in a key, so that many must be readable
        // at `key`.
        const uintptr_t *words = (const uintptr_t *)key;
        for (int i = 0; i < table->keyType; i++)
            h = h * 1000003u + words[i];
    }
    return mix(h);
}

bool keyEquals(const ZNHashTable *table, const ZNHashEntry *e, const void *key) {
    if (table->keyType == ZNHASH_STRING_KEYS)
        return strcmp(e->key.string, (const char *)key) == 0;
    if (table->keyType == ZNHASH_ONE_WORD_KEYS)
        return e->key.oneWord == key;
    return memcmp(e->key.words, key, (size_t)table->keyType * sizeof(uintptr_t)) == 0;
}

void checkTable(const ZNHashTable *table, const char *function) {
    if (!table || table->magic != TABLE_MAGIC)
        ZNPanic("%s called on a hash table that is deleted or was never initialized", function);
}

void *allocate(size_t size) {
    void *p = malloc(size);
    if (!p)
        ZNRaiseNoMemory("ZNHash", size);
    return p;
}

// Entries stay where they are in memory and only their links change, so pointers to them remain
// valid. The order of the chains does change, and a search under way keeps an index into the old
// array, so no entries should be added during one.
void rebuild(ZNHashTable *table) {
    size_t oldCount = table->numBuckets;
    ZNHashEntry **oldBuckets = table->buckets;
    size_t newCount = oldCount * 4;
    if (newCount / 4 != oldCount || newCount > ((size_t)-1) / sizeof(ZNHashEntry *)) {
        // Cannot grow any further: the chains just get longer.
        table->rebuildSize = (size_t)-1;
        return;
    }
    ZNHashEntry **buckets = (ZNHashEntry **)calloc(newCount, sizeof(ZNHashEntry *));
    if (!buckets) {
        // The old buckets still serve; the raised threshold keeps later insertions from trying the
        // allocation again.
        table->rebuildSize = (size_t)-1;
        return;
    }
    // Masking works only while the bucket count is a power of two, which ZNHASH_SMALL_SIZE must be
    // as well: 16 buckets give the mask 15.
    size_t mask = newCount - 1;
    for (size_t i = 0; i < oldCount; i++) {
        ZNHashEntry *e = oldBuckets[i];
        while (e) {
            ZNHashEntry *next = e->next;
            ZNHashEntry **bucket = &buckets[e->hash & mask];
            e->next = *bucket;
            e->bucket = bucket;
            *bucket = e;
            e = next;
        }
    }
    if (oldBuckets != table->staticBuckets)
        free(oldBuckets);
    table->buckets = buckets;
    table->numBuckets = newCount;
    table->mask = mask;
    table->rebuildSize =
        newCount > ((size_t)-1) / REBUILD_MULTIPLIER ? (size_t)-1 : newCount * REBUILD_MULTIPLIER;
}

void unlink(ZNHashTable *table, ZNHashEntry *entry) {
    ZNHashEntry **bucket = entry->bucket;
    // Tested before the walk, so that a damaged entry does not lead it outside this table's
    // buckets. It relies on rebuild() having refreshed the bucket of each entry it moved.
    if (bucket < table->buckets || bucket >= table->buckets + table->numBuckets)
        ZNPanic("malformed bucket chain in ZNHash_DeleteEntry");
    ZNHashEntry **link = bucket;
    while (*link != entry) {
        if (!*link)
            ZNPanic("malformed bucket chain in ZNHash_DeleteEntry");
        link = &(*link)->next;
    }
    *link = entry->next;
}

void freeEntry(ZNHashEntry *entry) {
    entry->bucket = DEAD_BUCKET;
    entry->table = nullptr;
    // Keeps the compiler from dropping the stores as dead before free().
    __asm__ volatile("" : : "r"(entry) : "memory");
    free(entry);
}
} // namespace

extern "C" void ZNHash_Init(ZNHashTable *table, int keyType) {
    if (keyType < 0)
        ZNPanic("ZNHash_Init: bad key type %d", keyType);
    // This points into the table itself, so an initialized table must not be copied or moved as
    // plain bytes.
    table->buckets = table->staticBuckets;
    for (int i = 0; i < ZNHASH_SMALL_SIZE; i++)
        table->staticBuckets[i] = nullptr;
    table->numBuckets = ZNHASH_SMALL_SIZE;
    table->numEntries = 0;
    table->rebuildSize = ZNHASH_SMALL_SIZE * REBUILD_MULTIPLIER;
    table->mask = ZNHASH_SMALL_SIZE - 1;
    table->keyType = keyType;
    table->magic = TABLE_MAGIC;
}

extern "C" void ZNHash_Delete(ZNHashTable *table) {
    checkTable(table, "ZNHash_Delete");
    for (size_t i = 0; i < table->numBuckets; i++) {
        ZNHashEntry *e = table->buckets[i];
        while (e) {
            ZNHashEntry *next = e->next;
            freeEntry(e);
            e = next;
        }
    }
    if (table->buckets != table->staticBuckets)
        free(table->buckets);
    table->buckets = nullptr;
    table->numBuckets = 0;
    table->numEntries = 0;
    table->rebuildSize = 0;
    table->mask = 0;
    // Makes checkTable() refuse the table until it is initialized again.
    table->magic = 0;
}

extern "C" ZNHashEntry *ZNHash_FindEntry(const ZNHashTable *table, const void *key) {
    checkTable(table, "ZNHash_FindEntry");
    // Null is a valid one-word key, but as a string or an array there would be nothing to read.
    if (table->keyType != ZNHASH_ONE_WORD_KEYS && !key)
        return nullptr;
    size_t h = hashKey(table, key);
    // Comparing the stored hash first means that key contents are read only for a likely match.
    for (ZNHashEntry *e = table->buckets[h & table->mask]; e; e = e->next)
        if (e->hash == h && keyEquals(table, e, key))
            return e;
    return nullptr;
}

extern "C" ZNHashEntry *ZNHash_CreateEntry(ZNHashTable *table, const void *key, int *isNew) {
    checkTable(table, "ZNHash_CreateEntry");
    if (table->keyType != ZNHASH_ONE_WORD_KEYS && !key)
        ZNPanic("ZNHash_CreateEntry: null key");
    size_t h = hashKey(table, key);
    ZNHashEntry **bucket = &table->buckets[h & table->mask];
    for (ZNHashEntry *e = *bucket; e; e = e->next)
        if (e->hash == h && keyEquals(table, e, key)) {
            if (isNew)
                *isNew = 0;
            return e;
        }

    size_t keyBytes;
    if (table->keyType == ZNHASH_STRING_KEYS)
        keyBytes = strlen((const char *)key) + 1;
    else if (table->keyType == ZNHASH_ONE_WORD_KEYS)
        keyBytes = sizeof(void *);
    else
        keyBytes = (size_t)table->keyType * sizeof(uintptr_t);
    size_t size = offsetof(ZNHashEntry, key) + keyBytes;
    // A short string can need less room than the declared key member; the block still has to hold
    // a whole ZNHashEntry.
    if (size < sizeof(ZNHashEntry))
        size = sizeof(ZNHashEntry);
    // Nothing in the table has changed yet, so if this raises for want of memory the table is as
    // it was.
    ZNHashEntry *e = (ZNHashEntry *)allocate(size);
    if (table->keyType == ZNHASH_ONE_WORD_KEYS)
        e->key.oneWord = const_cast<void *>(key);
    else
        memcpy((char *)e + offsetof(ZNHashEntry, key), key, keyBytes);
    e->table = table;
    e->bucket = bucket;
    e->value = nullptr;
    e->hash = h;
    e->next = *bucket;
    *bucket = e;
    table->numEntries++;
    if (isNew)
        *isNew = 1;
    // Growing may put the new entry in another bucket, but its address stays good for the return.
    if (table->numEntries >= table->rebuildSize)
        rebuild(table);
    return e;
}

extern "C" void ZNHash_DeleteEntry(ZNHashEntry *entry) {
    if (!entry)
        return;
    // Must come before entry->table is used: freeEntry() cleared that field, and the panic would
    // then blame the table instead.
    if (entry->bucket == DEAD_BUCKET)
        ZNPanic("ZNHash_DeleteEntry: the entry was already deleted");
    ZNHashTable *table = entry->table;
    checkTable(table, "ZNHash_DeleteEntry");
    unlink(table, entry);
    table->numEntries--;
    freeEntry(entry);
}

extern "C" ZNHashEntry *ZNHash_FirstEntry(ZNHashTable *table, ZNHashSearch *search) {
    checkTable(table, "ZNHash_FirstEntry");
    search->table = table;
    search->nextIndex = 0;
    search->nextEntry = nullptr;
    return ZNHash_NextEntry(search);
}

extern "C" ZNHashEntry *ZNHash_NextEntry(ZNHashSearch *search) {
    ZNHashTable *table = search->table;
    checkTable(table, "ZNHash_NextEntry");
    while (!search->nextEntry) {
        if (search->nextIndex >= table->numBuckets)
            return nullptr;
        search->nextEntry = table->buckets[search->nextIndex++];
    }
    ZNHashEntry *e = search->nextEntry;
    // Stepping ahead before returning lets the caller delete the entry it was just given. Deleting
    // the one that follows it would leave the search with a freed pointer.
    search->nextEntry = e->next;
    return e;
}
