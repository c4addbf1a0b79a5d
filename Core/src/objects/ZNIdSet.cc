// The registry's compact set of object words.
#include "objects/ZNIdSet.h"

#include <sys/mman.h>

namespace znid {

namespace {
constexpr size_t kMinCapacity = 64;
constexpr size_t kShrinkAbove = 4096;

int log2Of(size_t capacity) {
    int n = 0;
    while ((size_t{1} << n) < capacity)
        n++;
    return n;
}
} // namespace

// The memory goes back, the mappings stay: at exit, objects may still be
// freed (and looked up) after the registry's set is destroyed, by threads
// still running or by later exit handlers; they find it empty.
IdSet::~IdSet() {
    if (Table *t = table_.load(std::memory_order_relaxed))
        madvise(t, bytesOf(t->mask + 1), MADV_DONTNEED);
    table_.store(nullptr, std::memory_order_release);
    count_ = 0;
    hasZero_.store(false, std::memory_order_relaxed);
}

size_t IdSet::probe(const Table *t, uintptr_t word) {
    size_t i = home(t, word);
    for (uintptr_t w; (w = slot(t, i)) && w != word;)
        i = (i + 1) & t->mask;
    return i;
}

IdSet::Table *IdSet::takeTable(size_t capacity) {
    int n = log2Of(capacity);
    Table *t = spare_[n];
    if (t) {
        // Its pages were given back: they read as zeros again.
        spare_[n] = nullptr;
    } else {
        void *memory = mmap(nullptr, bytesOf(capacity), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return nullptr;
        t = static_cast<Table *>(memory);
    }
    // Unlocked readers may still be probing a spare table.
    __atomic_store_n(&t->mask, capacity - 1, __ATOMIC_RELAXED);
    __atomic_store_n(&t->shift, (size_t)(64 - n), __ATOMIC_RELAXED);
    return t;
}

void IdSet::retire(Table *t) {
    size_t capacity = t->mask + 1;
    int n = log2Of(capacity);
    // A reader may still be probing it: the mapping stays, its memory goes.
    // The header lies in the first page, which stays readable with zeros
    // after it is given back; it is written again before the table is reused.
    // A table of a size class is made only while its spare place is empty,
    // and only the current table is retired: the place is empty here.
    madvise(t, bytesOf(capacity), MADV_DONTNEED);
    spare_[n] = t;
}

bool IdSet::resize(size_t capacity) {
    Table *old = table_.load(std::memory_order_relaxed);
    Table *fresh = takeTable(capacity);
    if (!fresh)
        return false;
    if (old)
        for (size_t i = 0; i <= old->mask; i++)
            if (uintptr_t w = slots(old)[i])
                setSlot(fresh, probe(fresh, w), w);
    table_.store(fresh, std::memory_order_release);
    if (old)
        retire(old);
    return true;
}

bool IdSet::insert(uintptr_t word) {
    if (!word) {
        bool added = !hasZero_.load(std::memory_order_relaxed);
        hasZero_.store(true, std::memory_order_relaxed);
        return added;
    }
    Table *t = table_.load(std::memory_order_relaxed);
    if (t && slot(t, probe(t, word)) == word)
        return false;
    beginChange();
    // At most three quarters full; without memory to grow, until one slot is left.
    if (!t || (count_ + 1) * 4 > (t->mask + 1) * 3)
        if (!resize(t ? (t->mask + 1) * 2 : kMinCapacity) && (!t || count_ + 2 > t->mask + 1)) {
            endChange();
            return false;
        }
    t = table_.load(std::memory_order_relaxed);
    setSlot(t, probe(t, word), word);
    count_++;
    endChange();
    return true;
}

bool IdSet::contains(uintptr_t word) const {
    if (!word)
        return hasZero_.load(std::memory_order_relaxed);
    const Table *t = table_.load(std::memory_order_relaxed);
    return t && slot(t, probe(t, word)) == word;
}

bool IdSet::containsUnlocked(uintptr_t word, bool *decided) const {
    unsigned before = seq_.load(std::memory_order_acquire);
    if (before & 1) {
        *decided = false;
        return false;
    }
    bool found = false;
    if (!word) {
        found = hasZero_.load(std::memory_order_relaxed);
    } else if (const Table *t = table_.load(std::memory_order_acquire)) {
        // A table in change may be full of stale words: the walk is bounded.
        size_t mask = __atomic_load_n(&t->mask, __ATOMIC_RELAXED);
        size_t i = home(t, word) & mask;
        for (size_t n = 0; n <= mask; n++, i = (i + 1) & mask) {
            uintptr_t w = slot(t, i);
            if (!w)
                break;
            if (w == word) {
                found = true;
                break;
            }
        }
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    *decided = seq_.load(std::memory_order_relaxed) == before;
    return found;
}

bool IdSet::erase(uintptr_t word) {
    if (!word) {
        bool had = hasZero_.load(std::memory_order_relaxed);
        hasZero_.store(false, std::memory_order_relaxed);
        return had;
    }
    Table *t = table_.load(std::memory_order_relaxed);
    if (!t)
        return false;
    size_t hole = probe(t, word);
    if (!slot(t, hole))
        return false;
    beginChange();
    // Move back every later word of the run whose home does not lie
    // (cyclically) after the hole.
    for (size_t j = (hole + 1) & t->mask; uintptr_t w = slot(t, j); j = (j + 1) & t->mask) {
        size_t h = home(t, w);
        bool stays = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
        if (!stays) {
            setSlot(t, hole, w);
            hole = j;
        }
    }
    setSlot(t, hole, 0);
    count_--;
    // A burst of objects gone: give the memory back once a sixteenth full
    // (well apart from growing, so that objects made and freed in turns do
    // not resize the set each time).
    if (t->mask + 1 > kShrinkAbove && count_ * 16 < t->mask + 1)
        resize((t->mask + 1) / 4);
    endChange();
    return true;
}

void IdSet::collect(std::vector<uintptr_t> &out) const {
    out.reserve(out.size() + size());
    if (hasZero_.load(std::memory_order_relaxed))
        out.push_back(0);
    const Table *t = table_.load(std::memory_order_relaxed);
    for (size_t i = 0; t && i <= t->mask; i++)
        if (uintptr_t w = slot(t, i))
            out.push_back(w);
}

} // namespace znid
