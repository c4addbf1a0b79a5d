// The maps of the registry against a reference map: entries that share
// their home slot or bucket, deletion in any order (of runs that wrap
// around the end of the table too, of any place in a chain), growth and
// shrinking, and nil as a key.
#include "objects/KelPyIdMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

const void *key(uintptr_t n) { return reinterpret_cast<const void *>(n * 16); }
PyObject *value(uintptr_t n) { return reinterpret_cast<PyObject *>(n * 16 + 8); }

void expectSame(const KelPyIdMap &map, const std::unordered_map<uintptr_t, PyObject *> &reference,
                uintptr_t range) {
    for (uintptr_t n = 1; n <= range; n++) {
        auto found = reference.find(n);
        ASSERT_EQ(map.find(key(n)), found == reference.end() ? nullptr : found->second) << n;
    }
}

TEST(KelPyIdMap, AgreesWithAReferenceMapThroughGrowthDeletionAndShrinking) {
    KelPyIdMap map;
    std::unordered_map<uintptr_t, PyObject *> reference;
    std::mt19937 random(7);
    constexpr uintptr_t kRange = 40000;
    // Grows from empty past several doublings, entries added and removed at random.
    for (int step = 0; step < 200000; step++) {
        uintptr_t n = 1 + random() % kRange;
        if (random() % 3) {
            bool isNew = false;
            PyObject **place = map.insert(key(n), &isNew);
            ASSERT_NE(place, nullptr);
            EXPECT_EQ(isNew, reference.count(n) == 0);
            *place = value(n);
            reference[n] = value(n);
        } else {
            EXPECT_EQ(map.erase(key(n)), reference.erase(n) == 1);
        }
    }
    expectSame(map, reference, kRange);
    // Emptied in a random order, which shrinks the table on the way.
    std::vector<uintptr_t> left;
    for (auto &entry : reference)
        left.push_back(entry.first);
    std::shuffle(left.begin(), left.end(), random);
    for (size_t k = 0; k < left.size(); k++) {
        EXPECT_TRUE(map.erase(key(left[k])));
        reference.erase(left[k]);
        if (k % 997 == 0)
            expectSame(map, reference, kRange);
    }
    expectSame(map, reference, kRange);
    EXPECT_FALSE(map.erase(key(1)));
}

TEST(KelPyIdMap, KeysOfOneHomeSlot) {
    // Multiples of a large power of two share their home slot in a small table.
    KelPyIdMap map;
    std::vector<const void *> keys;
    for (uintptr_t n = 1; n <= 40; n++)
        keys.push_back(reinterpret_cast<const void *>(n << 40));
    for (const void *k : keys) {
        bool isNew = false;
        *map.insert(k, &isNew) = reinterpret_cast<PyObject *>(const_cast<void *>(k));
        EXPECT_TRUE(isNew);
    }
    for (size_t i = 0; i < keys.size(); i += 2)
        EXPECT_TRUE(map.erase(keys[i]));
    for (size_t i = 0; i < keys.size(); i++)
        EXPECT_EQ(map.find(keys[i]),
                  i % 2 ? reinterpret_cast<PyObject *>(const_cast<void *>(keys[i])) : nullptr);
}

TEST(KelPyIdMap, NilIsAKeyOfItsOwn) {
    KelPyIdMap map;
    EXPECT_EQ(map.find(nullptr), nullptr);
    bool isNew = false;
    *map.insert(nullptr, &isNew) = value(1);
    EXPECT_TRUE(isNew);
    *map.insert(key(1), &isNew) = value(2);
    EXPECT_EQ(map.find(nullptr), value(1));
    EXPECT_TRUE(map.erase(nullptr));
    EXPECT_FALSE(map.erase(nullptr));
    EXPECT_EQ(map.find(nullptr), nullptr);
    EXPECT_EQ(map.find(key(1)), value(2));
}

// Wrapper records as the wrapper table sees them: only idWord and idNext.
struct Records {
    std::vector<KelPyObjectRecord> all;
    explicit Records(size_t n) : all(n + 1) {
        for (size_t k = 0; k <= n; k++)
            all[k].idWord = static_cast<intptr_t>(k * 16);
    }
    PyObject *operator[](size_t n) { return reinterpret_cast<PyObject *>(&all[n]); }
};

TEST(KelPyWrapperTable, AgreesWithAReferenceSetThroughGrowthDeletionAndShrinking) {
    constexpr uintptr_t kRange = 40000;
    Records records(kRange);
    KelPyWrapperTable table;
    std::vector<bool> in(kRange + 1);
    std::mt19937 random(11);
    auto expectSame = [&] {
        for (uintptr_t n = 1; n <= kRange; n++)
            ASSERT_EQ(table.find(key(n)), in[n] ? records[n] : nullptr) << n;
    };
    for (int step = 0; step < 200000; step++) {
        uintptr_t n = 1 + random() % kRange;
        if (random() % 3) {
            if (!in[n]) {
                ASSERT_TRUE(table.insert(records[n]));
            }
            in[n] = true;
        } else {
            EXPECT_EQ(table.erase(key(n)), in[n] ? records[n] : nullptr);
            in[n] = false;
        }
    }
    expectSame();
    std::vector<uintptr_t> left;
    for (uintptr_t n = 1; n <= kRange; n++)
        if (in[n])
            left.push_back(n);
    EXPECT_EQ(table.size(), left.size());
    std::shuffle(left.begin(), left.end(), random);
    for (size_t k = 0; k < left.size(); k++) {
        EXPECT_EQ(table.erase(key(left[k])), records[left[k]]);
        in[left[k]] = false;
        if (k % 997 == 0)
            expectSame();
    }
    expectSame();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.erase(key(1)), nullptr);
}

TEST(KelPyWrapperTable, KeysOfOneBucketAndNil) {
    // Multiples of a large power of two share their bucket in a small table.
    std::vector<KelPyObjectRecord> records(41);
    auto wrapper = [&](size_t n) { return reinterpret_cast<PyObject *>(&records[n]); };
    auto keyOf = [&](size_t n) { return reinterpret_cast<const void *>(records[n].idWord); };
    for (size_t n = 0; n < records.size(); n++)
        records[n].idWord = static_cast<intptr_t>(n << 40); // 0: nil's wrapper
    KelPyWrapperTable table;
    EXPECT_EQ(table.find(nullptr), nullptr);
    for (size_t n = 0; n < records.size(); n++)
        ASSERT_TRUE(table.insert(wrapper(n)));
    // From the chain's head, middle and end alike.
    for (size_t n = 1; n < records.size(); n += 2)
        EXPECT_EQ(table.erase(keyOf(n)), wrapper(n));
    for (size_t n = 0; n < records.size(); n++)
        EXPECT_EQ(table.find(keyOf(n)), n % 2 ? nullptr : wrapper(n)) << n;
    EXPECT_EQ(table.erase(nullptr), wrapper(0));
    EXPECT_EQ(table.find(nullptr), nullptr);
    EXPECT_EQ(table.find(keyOf(2)), wrapper(2));
}

} // namespace
