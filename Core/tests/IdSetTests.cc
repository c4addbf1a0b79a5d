// The registry's compact set against a reference set: words that share
// home slots and runs that wrap around the end, through growth and shrinking.
#include <gtest/gtest.h>

#include "ZNIdSet.h"

#include <algorithm>
#include <random>
#include <unordered_set>
#include <vector>

namespace {

void expectSame(const znid::IdSet &set, const std::unordered_set<uintptr_t> &reference,
                const std::vector<uintptr_t> &universe) {
    ASSERT_EQ(set.size(), reference.size());
    for (uintptr_t word : universe)
        ASSERT_EQ(set.contains(word), reference.count(word) == 1) << std::hex << word;
    std::vector<uintptr_t> listed;
    set.collect(listed);
    std::sort(listed.begin(), listed.end());
    std::vector<uintptr_t> expected(reference.begin(), reference.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

} // namespace

TEST(IdSet, AgreesWithAReferenceSetThroughChurn) {
    // Objects 16 and 32 bytes apart, nil, and words that differ only in the
    // low bits the hash drops (they share a home slot).
    std::vector<uintptr_t> universe = {0, 8, 0x1000, 0x1001, 0x1008, 0x100f};
    for (uintptr_t a = 0x7f0000100000; universe.size() < 6000; a += 16)
        universe.push_back(a);
    std::mt19937 random(12345);
    znid::IdSet set;
    std::unordered_set<uintptr_t> reference;
    // Fill past several growths, then empty past the shrinking point, twice.
    for (int round = 0; round < 2; round++) {
        for (int step = 0; step < 20000; step++) {
            uintptr_t word = universe[random() % universe.size()];
            bool add = step < 12000 ? random() % 4 != 0 : random() % 4 == 0;
            if (add)
                EXPECT_EQ(set.insert(word), reference.insert(word).second);
            else
                EXPECT_EQ(set.erase(word), reference.erase(word) == 1);
            if (step % 1000 == 0)
                expectSame(set, reference, universe);
        }
        expectSame(set, reference, universe);
        for (uintptr_t word : universe) {
            EXPECT_EQ(set.erase(word), reference.erase(word) == 1);
        }
        expectSame(set, reference, universe);
    }
}

TEST(IdSet, ErasingOneWordOfACollisionRunKeepsTheOthers) {
    // Words sharing a home slot form one run; removing any one of them must
    // leave the rest findable, whatever its place in the run.
    for (int removed = 0; removed < 8; removed++) {
        znid::IdSet set;
        std::vector<uintptr_t> words;
        for (uintptr_t k = 0; k < 8; k++)
            words.push_back(0x5000 + k); // one home: the hash ignores the low four bits
        for (uintptr_t w : words)
            EXPECT_TRUE(set.insert(w));
        EXPECT_FALSE(set.insert(words[3]));
        EXPECT_TRUE(set.erase(words[removed]));
        EXPECT_FALSE(set.erase(words[removed]));
        for (int k = 0; k < 8; k++)
            EXPECT_EQ(set.contains(words[k]), k != removed) << removed << " " << k;
    }
}
