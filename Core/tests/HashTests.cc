// Hash tables: the three key kinds, growth, entry stability, deletion while searching.
#include <gtest/gtest.h>

#include <KelCore/ZNHash.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {
// Checks the ZNHash calls from the caller's side, for string, one-word and word-array keys. The
// tests create entries, find them again by key, and then delete or search them; they also read the
// table's counters, so the growth rule is tested along with the results. Outside the death tests,
// each table is a local that goes through ZNHash_Init before use and ZNHash_Delete at the end. The
// death tests misuse a table or an entry and expect the process to end with a given message.
std::string longKey(int i) { return std::string(300, 'k') + std::to_string(i); }
} // namespace

TEST(Hash, StringKeysAreCopied) {
    ZNHashTable t;
    ZNHash_Init(&t, ZNHASH_STRING_KEYS);
    // The empty string is a key like the others; nullptr only ends the loops, which leaves five
    // entries.
    const char *keys[] = {"", "a", "ab", "abcdefgh", "a much longer key than eight bytes", nullptr};
    for (int i = 0; keys[i]; i++) {
        std::string copy = keys[i];
        // Starts at -1 so that a call that leaves isNew unwritten fails the check, whether 1 or 0
        // is expected.
        int isNew = -1;
        ZNHashEntry *e = ZNHash_CreateEntry(&t, copy.c_str(), &isNew);
        EXPECT_EQ(isNew, 1);
        EXPECT_EQ(ZNHash_GetValue(e), nullptr);
        // Counting from 1 keeps each stored value apart from the null of a fresh entry.
        ZNHash_SetValue(e, (void *)(uintptr_t)(i + 1));
        copy.assign(copy.size(), 'z'); // the table keeps its own copy
        EXPECT_STREQ((const char *)ZNHash_GetKey(e), keys[i]);
    }
    EXPECT_EQ(ZNHash_Count(&t), 5u);
    for (int i = 0; keys[i]; i++) {
        ZNHashEntry *e = ZNHash_FindEntry(&t, keys[i]);
        ASSERT_NE(e, nullptr) << keys[i];
        EXPECT_EQ(ZNHash_GetValue(e), (void *)(uintptr_t)(i + 1));
        int isNew = -1;
        // Creating a key that is present must hand back the very same entry, not a second one.
        EXPECT_EQ(ZNHash_CreateEntry(&t, keys[i], &isNew), e);
        EXPECT_EQ(isNew, 0);
    }
    EXPECT_EQ(ZNHash_FindEntry(&t, "abc"), nullptr);
    ZNHash_DeleteEntry(ZNHash_FindEntry(&t, "ab"));
    EXPECT_EQ(ZNHash_FindEntry(&t, "ab"), nullptr);
    EXPECT_NE(ZNHash_FindEntry(&t, "a"), nullptr);
    EXPECT_EQ(ZNHash_Count(&t), 4u);
    ZNHash_Delete(&t);
    // A deleted table may be initialised again.
    ZNHash_Init(&t, ZNHASH_STRING_KEYS);
    EXPECT_EQ(ZNHash_FindEntry(&t, "a"), nullptr);
    ZNHash_Delete(&t);
}

TEST(Hash, OneWordAndArrayKeys) {
    ZNHashTable words;
    ZNHash_Init(&words, ZNHASH_ONE_WORD_KEYS);
    int a, b;
    // With one-word keys the pointer itself is the key and is not followed. Null and the word with
    // all bits set must work too, so the table cannot reserve either as a mark for an empty place.
    const void *keys[] = {nullptr, &a, &b, (void *)(uintptr_t)1, (void *)~(uintptr_t)0};
    for (const void *k : keys)
        ZNHash_SetValue(ZNHash_CreateEntry(&words, k, nullptr), (void *)k);
    EXPECT_EQ(ZNHash_Count(&words), 5u);
    for (const void *k : keys) {
        ZNHashEntry *e = ZNHash_FindEntry(&words, k);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(ZNHash_GetKey(e), k);
        EXPECT_EQ(ZNHash_GetValue(e), k);
    }
    EXPECT_EQ(ZNHash_FindEntry(&words, (void *)(uintptr_t)2), nullptr);
    ZNHash_Delete(&words);

    ZNHashTable arrays;
    // A key type of 3 means that each key is an array of three words.
    ZNHash_Init(&arrays, 3);
    // k2 holds the words of k1 in reverse and k3 differs from k1 in the last word only, so both
    // the order and the full length of a key must count.
    uintptr_t k1[3] = {1, 2, 3}, k2[3] = {3, 2, 1}, k3[3] = {1, 2, 4};
    int isNew;
    ZNHashEntry *e1 = ZNHash_CreateEntry(&arrays, k1, &isNew);
    EXPECT_EQ(isNew, 1);
    ZNHash_CreateEntry(&arrays, k2, &isNew);
    EXPECT_EQ(isNew, 1);
    // Equal words at another address must find e1: arrays are compared by content.
    uintptr_t again[3] = {1, 2, 3};
    EXPECT_EQ(ZNHash_CreateEntry(&arrays, again, &isNew), e1);
    EXPECT_EQ(isNew, 0);
    EXPECT_EQ(ZNHash_FindEntry(&arrays, k3), nullptr);
    const uintptr_t *stored = (const uintptr_t *)ZNHash_GetKey(e1);
    EXPECT_NE(stored, k1);
    EXPECT_EQ(stored[0], 1u);
    EXPECT_EQ(stored[2], 3u);
    ZNHash_Delete(&arrays);
}

TEST(Hash, GrowsAndKeepsEntriesInPlace) {
    struct Kind {
        int keyType;
        const void *(*key)(int i, std::vector<std::string> &strings, std::vector<uintptr_t> &words);
    } kinds[] = {
        {ZNHASH_STRING_KEYS,
         [](int i, std::vector<std::string> &s, std::vector<uintptr_t> &) -> const void * {
             // Every seventh key is 300 equal letters followed by the number, so the long keys
             // differ only near their end.
             s[i] = (i % 7 ? std::to_string(i) : longKey(i));
             return s[i].c_str();
         }},
        {ZNHASH_ONE_WORD_KEYS,
         [](int i, std::vector<std::string> &, std::vector<uintptr_t> &) -> const void * {
             // Multiples of 16 leave the low four bits zero, as in aligned addresses; a hash that
             // used only those bits would put all the keys in one bucket.
             return (const void *)(uintptr_t)(i * 16);
         }},
        {2,
         [](int i, std::vector<std::string> &, std::vector<uintptr_t> &w) -> const void * {
             w[2 * i] = (uintptr_t)i;
             w[2 * i + 1] = (uintptr_t)(i % 3);
             return &w[2 * i];
         }},
    };
    const int n = 20000;
    for (const Kind &kind : kinds) {
        ZNHashTable t;
        ZNHash_Init(&t, kind.keyType);
        std::vector<std::string> strings(n);
        // Both vectors have their full size from the start, so a pointer to a key stays good while
        // later keys are written.
        std::vector<uintptr_t> words(2 * n);
        std::vector<ZNHashEntry *> entries(n);
        for (int i = 0; i < n; i++) {
            entries[i] = ZNHash_CreateEntry(&t, kind.key(i, strings, words), nullptr);
            ZNHash_SetValue(entries[i], (void *)(uintptr_t)i);
            // Holds after every creation, so the table must have grown by the time the count
            // reaches rebuildSize.
            EXPECT_LT(t.numEntries, t.rebuildSize);
        }
        EXPECT_EQ(ZNHash_Count(&t), (size_t)n);
        // Follows from the limit of three entries per bucket: 20000 entries need at least 6667
        // buckets, and 20000 / 3 is 6666 in whole numbers.
        EXPECT_GT(t.numBuckets, (size_t)n / 3);
        EXPECT_EQ(t.rebuildSize, 3 * t.numBuckets);
        for (int i = 0; i < n; i++) {
            ZNHashEntry *e = ZNHash_FindEntry(&t, kind.key(i, strings, words));
            // Compares addresses, not just keys: growth may relink entries but must not move them,
            // as callers keep the pointers.
            ASSERT_EQ(e, entries[i]) << "key type " << kind.keyType << " entry " << i;
            EXPECT_EQ(ZNHash_GetValue(e), (void *)(uintptr_t)i);
        }
        ZNHash_Delete(&t);
    }
}

TEST(Hash, DeletingWhileSearchingVisitsEveryEntryOnce) {
    for (int n : {0, 1, 3, 13, 500}) {
        for (bool deleteAll : {true, false}) {
            ZNHashTable t;
            ZNHash_Init(&t, ZNHASH_ONE_WORD_KEYS);
            for (int i = 0; i < n; i++)
                ZNHash_CreateEntry(&t, (void *)(uintptr_t)i, nullptr);
            // A multiset, so that a key visited twice shows up as a count of 2 instead of
            // vanishing.
            std::multiset<uintptr_t> seen;
            ZNHashSearch search;
            for (ZNHashEntry *e = ZNHash_FirstEntry(&t, &search); e;
                 e = ZNHash_NextEntry(&search)) {
                uintptr_t k = (uintptr_t)ZNHash_GetKey(e);
                seen.insert(k);
                // Deletes the entry the search has just returned, so the next step must not depend
                // on that entry still being there.
                if (deleteAll || k % 2)
                    ZNHash_DeleteEntry(e);
            }
            EXPECT_EQ(seen.size(), (size_t)n);
            for (int i = 0; i < n; i++)
                EXPECT_EQ(seen.count((uintptr_t)i), 1u) << i;
            // The even keys stay: for n = 13 they are 0, 2, up to 12, which makes (13 + 1) / 2 =
            // 7, and for n = 0 the division gives 0.
            size_t left = deleteAll ? 0 : (size_t)(n + 1) / 2;
            EXPECT_EQ(ZNHash_Count(&t), left);
            size_t counted = 0;
            for (ZNHashEntry *e = ZNHash_FirstEntry(&t, &search); e;
                 e = ZNHash_NextEntry(&search)) {
                EXPECT_EQ((uintptr_t)ZNHash_GetKey(e) % 2, 0u);
                counted++;
            }
            EXPECT_EQ(counted, left);
            ZNHash_Delete(&t);
        }
    }
}

TEST(HashDeathTest, MisuseIsFatal) {
    // This style runs the test program anew for each death statement instead of continuing in a
    // bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ZNHashTable t;
            ZNHash_Init(&t, ZNHASH_STRING_KEYS);
            ZNHash_Delete(&t);
            ZNHash_FindEntry(&t, "a");
        },
        "ZNHash_FindEntry called on a hash table that is deleted or was never initialized");
    // The zeroed bytes give a table that never went through ZNHash_Init a known content, so the
    // outcome does not hang on stack leftovers.
    EXPECT_DEATH(
        {
            ZNHashTable t;
            memset(&t, 0, sizeof t);
            ZNHash_CreateEntry(&t, "a", nullptr);
        },
        "ZNHash_CreateEntry called on a hash table that is deleted");
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer stops the second delete at its read of the freed entry.
    const char *doubleDelete = "heap-use-after-free";
#else
    // Without the sanitizer the table itself has to notice the second delete and report it.
    const char *doubleDelete = "the entry was already deleted";
#endif
    EXPECT_DEATH(
        {
            ZNHashTable t;
            ZNHash_Init(&t, ZNHASH_ONE_WORD_KEYS);
            ZNHash_CreateEntry(&t, (void *)1, nullptr);
            ZNHashEntry *e = ZNHash_CreateEntry(&t, (void *)2, nullptr);
            ZNHash_DeleteEntry(e);
            ZNHash_DeleteEntry(e);
        },
        doubleDelete);
}
