/*
 * Hash tables with string keys, one-word keys or keys of several words.
 *
 * Entries stay at the same address for their whole life; an entry may be
 * deleted while the table is being searched (the search already holds the
 * next entry).  The table structure itself is owned by the caller.
 */
#ifndef KELCORE_ZNHASH_H
#define KELCORE_ZNHASH_H

#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

/* Key types: strings, one machine word, or an array of N (>= 2) words. */
#define ZNHASH_STRING_KEYS 0
#define ZNHASH_ONE_WORD_KEYS 1

#define ZNHASH_SMALL_SIZE 4

typedef struct ZNHashTable ZNHashTable;
typedef struct ZNHashEntry ZNHashEntry;

struct ZNHashEntry {
    ZNHashEntry *next; /* in the same bucket */
    ZNHashTable *table;
    ZNHashEntry **bucket;
    void *value;
    size_t hash;
    union {
        void *oneWord;
        uintptr_t words[1];          /* array keys: keyType words */
        char string[sizeof(void *)]; /* string keys: the whole string */
    } key;                           /* must be last */
};

struct ZNHashTable {
    ZNHashEntry **buckets;
    ZNHashEntry *staticBuckets[ZNHASH_SMALL_SIZE];
    size_t numBuckets;
    size_t numEntries;
    size_t rebuildSize;
    size_t mask;
    int keyType;
    unsigned magic; /* set while the table is initialised */
};

typedef struct ZNHashSearch {
    ZNHashTable *table;
    size_t nextIndex;
    ZNHashEntry *nextEntry;
} ZNHashSearch;

ZN_EXPORT void ZNHash_Init(ZNHashTable *table, int keyType);
/* Frees every entry and the bucket array; the table must be initialised again before reuse. */
ZN_EXPORT void ZNHash_Delete(ZNHashTable *table);
/* Finds or creates the entry for key; *isNew (may be null) tells which. New entries hold null. */
ZN_EXPORT ZNHashEntry *ZNHash_CreateEntry(ZNHashTable *table, const void *key, int *isNew);
ZN_EXPORT ZNHashEntry *ZNHash_FindEntry(const ZNHashTable *table, const void *key);
ZN_EXPORT void ZNHash_DeleteEntry(ZNHashEntry *entry);
ZN_EXPORT ZNHashEntry *ZNHash_FirstEntry(ZNHashTable *table, ZNHashSearch *search);
ZN_EXPORT ZNHashEntry *ZNHash_NextEntry(ZNHashSearch *search);

static inline void *ZNHash_GetValue(const ZNHashEntry *e) { return e->value; }
static inline void ZNHash_SetValue(ZNHashEntry *e, void *v) { e->value = v; }
/* The key as passed in: the string, the word, or the address of the words. */
static inline const void *ZNHash_GetKey(const ZNHashEntry *e) {
    return e->table->keyType == ZNHASH_ONE_WORD_KEYS ? e->key.oneWord : (const void *)&e->key;
}
static inline size_t ZNHash_Count(const ZNHashTable *t) { return t->numEntries; }

ZN_END_DECLS

#endif
