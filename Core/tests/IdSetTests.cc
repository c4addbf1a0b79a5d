// The registry's compact set against a reference set: words that share
// home slots and runs that wrap around the end, through growth and shrinking.
#include <gtest/gtest.h>

#include "objects/ZNIdSet.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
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

TEST(IdSet, UnlockedReadersSeeEveryWordThatStaysThroughChurn) {
    // One writer grows and shrinks the set past several resizes and shifts
    // runs back on each removal, while readers ask without a lock: a
    // decided answer is right for words that stay and words never entered.
    znid::IdSet set;
    std::vector<uintptr_t> staying;
    for (uintptr_t k = 0; k < 64; k++)
        staying.push_back(0x7f0000200000 + k * 48);
    for (uintptr_t w : staying)
        ASSERT_TRUE(set.insert(w));
    const uintptr_t absent = 0x7f0000900010;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; r++)
        readers.emplace_back([&, r] {
            size_t i = (size_t)r;
            while (!done.load(std::memory_order_relaxed)) {
                bool decided = false;
                bool found = set.containsUnlocked(staying[i++ % staying.size()], &decided);
                if (decided && !found)
                    wrong++;
                found = set.containsUnlocked(absent, &decided);
                if (decided && found)
                    wrong++;
            }
        });
    for (int round = 0; round < 40; round++) {
        // Words sharing home slots with the staying ones (the hash drops
        // the low bits), removed in an order that shifts long runs back.
        for (uintptr_t k = 0; k < 6000; k++)
            set.insert(0x7f0000200001 + k * 8);
        for (uintptr_t k = 0; k < 6000; k++)
            set.erase(0x7f0000200001 + (k * 7 % 6000) * 8);
    }
    done = true;
    for (std::thread &t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    for (uintptr_t w : staying) {
        bool decided = false;
        EXPECT_TRUE(set.containsUnlocked(w, &decided));
        EXPECT_TRUE(decided);
    }
}
