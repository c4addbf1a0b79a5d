// The identity table against a reference map: objects that share home
// slots, runs that wrap around the end, growth, and deletions that shift
// later slots back.
#include <gtest/gtest.h>

#include "objects/KelTclIdTable.h"

#include <algorithm>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

id word(uintptr_t w) { return (id)(void *)w; }

// A value naming each word, as a canonical value names its object.
Tcl_Obj *valueFor(uintptr_t w) {
    static std::unordered_map<uintptr_t, std::unique_ptr<Tcl_Obj>> values;
    std::unique_ptr<Tcl_Obj> &value = values[w];
    if (!value) {
        value.reset(new Tcl_Obj());
        value->internalRep.twoPtrValue.ptr1 = (void *)w;
    }
    return value.get();
}

void expectSame(const KelTclIdTable &table, const std::unordered_map<uintptr_t, bool> &reference,
                const std::vector<uintptr_t> &universe) {
    ASSERT_EQ(table.size(), reference.size());
    for (uintptr_t w : universe) {
        KelTclIdTable::Slot *slot = table.find(word(w));
        auto at = reference.find(w);
        ASSERT_EQ(slot != nullptr, at != reference.end()) << std::hex << w;
        if (slot) {
            ASSERT_EQ(slot->value(), at->second ? valueFor(w) : nullptr) << std::hex << w;
            ASSERT_EQ(slot->object(), word(w)) << std::hex << w;
        }
    }
    std::vector<id> listed;
    table.collect(listed);
    EXPECT_EQ(listed.size(), reference.size());
}

} // namespace

TEST(TclIdTable, AgreesWithAReferenceMapThroughChurn) {
    // Objects 16 bytes apart, and words that differ only in the low bits
    // the hash drops (they share a home slot).
    std::vector<uintptr_t> universe = {0x1000, 0x1008, 0x100c, 0x2000, 0x2004};
    for (uintptr_t a = 0x7f0000100000; universe.size() < 5000; a += 16)
        universe.push_back(a);
    std::mt19937 random(2024);
    KelTclIdTable table;
    std::unordered_map<uintptr_t, bool> reference;
    for (int round = 0; round < 3; round++) {
        std::shuffle(universe.begin(), universe.end(), random);
        for (size_t k = 0; k < universe.size(); k++) {
            uintptr_t w = universe[k];
            bool isNew = false;
            KelTclIdTable::Slot *slot = table.insert(word(w), &isNew);
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(isNew, reference.count(w) == 0);
            // Half of them hold a value.
            if (k % 2) {
                slot->setValue(valueFor(w));
                reference[w] = true;
            } else if (k % 5 == 0 && !isNew) {
                slot->setValue(nullptr);
                reference[w] = false;
            } else if (isNew) {
                reference[w] = false;
            }
        }
        expectSame(table, reference, universe);
        std::shuffle(universe.begin(), universe.end(), random);
        for (size_t k = 0; k < universe.size() * 3 / 4; k++) {
            EXPECT_EQ(table.erase(word(universe[k])), reference.erase(universe[k]) == 1);
            if (k % 500 == 0)
                expectSame(table, reference, universe);
        }
        expectSame(table, reference, universe);
    }
    EXPECT_EQ(table.find(nil), nullptr);
    EXPECT_EQ(table.insert(nil), nullptr);
    EXPECT_FALSE(table.erase(word(0x9990)));
}
