// The registry of pointee blocks owned by the pointers they were stored
// through (global variables, instance variables).

#include <KelCore/Bridge/ZNCValue.h>

#include "convert/ZNCValuePrivate.h"

#include <stdlib.h>

#include <map>
#include <mutex>
#include <vector>

namespace {

struct Owned {
    void *block;
    size_t size;
};

std::mutex lock;
// Address of the owning pointer -> its block.  Kept ordered so that the
// pointers inside a block being freed can be found.
std::map<uintptr_t, Owned> &owners() {
    static std::map<uintptr_t, Owned> *table = new std::map<uintptr_t, Owned>;
    return *table;
}

// Frees `first` and, depth first, the blocks owned by pointers inside it
// that still hold them.  Called with the lock held.
void freeTree(Owned first) {
    std::map<uintptr_t, Owned> &table = owners();
    std::vector<Owned> work{first};
    while (!work.empty()) {
        Owned cur = work.back();
        work.pop_back();
        uintptr_t begin = (uintptr_t)cur.block;
        auto it = table.lower_bound(begin);
        while (it != table.end() && it->first < begin + cur.size) {
            Owned inner = it->second;
            bool held = *(void **)it->first == inner.block;
            it = table.erase(it);
            if (held)
                work.push_back(inner);
        }
        free(cur.block);
    }
}

} // namespace

namespace zncv {

void ownedReplace(void **slot, void *previous, void *block, size_t size) {
    std::lock_guard<std::mutex> hold(lock);
    std::map<uintptr_t, Owned> &table = owners();
    auto it = table.find((uintptr_t)slot);
    if (it != table.end()) {
        Owned old = it->second;
        if (old.block == *slot)
            return; // the same block stored again
        table.erase(it);
        // A block the pointer no longer held was replaced outside the core:
        // someone else may use it, so it is only forgotten.
        if (old.block == previous)
            freeTree(old);
    }
    if (block)
        table[(uintptr_t)slot] = Owned{block, size};
}

void ownedForget(const void *begin, size_t size) {
    std::lock_guard<std::mutex> hold(lock);
    std::map<uintptr_t, Owned> &table = owners();
    auto it = table.lower_bound((uintptr_t)begin);
    while (it != table.end() && it->first < (uintptr_t)begin + size)
        it = table.erase(it);
}

} // namespace zncv

extern "C" long ZNCValue_OwnedPointeeCount(void) {
    std::lock_guard<std::mutex> hold(lock);
    return (long)owners().size();
}
