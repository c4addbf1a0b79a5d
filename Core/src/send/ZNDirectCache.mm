// The per-thread cache of directly run script methods: a direct-mapped
// table in a slot of the thread's record, made on the first store.
#include <KelCore/Bridge/ZNDirectCache.h>
#include <KelCore/Bridge/ZNThread.h>

#include <cstdint>

namespace {

struct DirectTable {
    static constexpr unsigned kBits = 8;
    ZNDirectEntry entries[1u << kBits] = {};
};

void dropEntry(ZNDirectEntry &entry, void (*drop)(void *)) {
    void *body = entry.body;
    entry = ZNDirectEntry();
    if (drop && body)
        drop(body);
}

void freeTable(ZNThreadState *, void *value) {
    auto *table = static_cast<DirectTable *>(value);
    for (ZNDirectEntry &entry : table->entries)
        if (entry.body)
            dropEntry(entry, entry.kind->dropAtRelease);
    delete table;
}

int tableSlot() {
    static const int slot = ZNThread_NewSlot(freeTable);
    return slot;
}

DirectTable *tableOf(ZNThreadState *thread) {
    return static_cast<DirectTable *>(ZNThread_SlotValue(thread, tableSlot()));
}

ZNDirectEntry &slotOf(DirectTable *table, const ZNDirectKind *kind, Class cls, SEL selector) {
    // Selectors lie 16 bytes apart, classes and kinds at least 8.
    uint64_t key = ((uint64_t)(uintptr_t)selector >> 4) + ((uint64_t)(uintptr_t)cls >> 3) * 31 +
                   ((uint64_t)(uintptr_t)kind >> 3) * 131;
    return table->entries[(key * 0x9E3779B97F4A7C15ull) >> (64 - DirectTable::kBits)];
}

} // namespace

extern "C" const ZNDirectEntry *ZNDirect_Find(const ZNDirectKind *kind, id receiver, SEL selector) {
    ZNThreadState *thread = ZNThread_Find();
    DirectTable *table = thread ? tableOf(thread) : nullptr;
    if (!table || !receiver)
        return nullptr;
    Class cls = object_getClass(receiver);
    ZNDirectEntry &entry = slotOf(table, kind, cls, selector);
    if (entry.kind != kind || entry.cls != cls || entry.selector != selector || !entry.body)
        return nullptr;
    if ((kind->alive && !kind->alive(entry.body)) ||
        ZNSend_CurrentImp(receiver, selector) != entry.desc.imp) {
        dropEntry(entry, kind->drop);
        return nullptr;
    }
    return &entry;
}

extern "C" int ZNDirect_Store(const ZNDirectKind *kind, id receiver, SEL selector,
                              const ZNMethodDesc *desc, Class owner, int depth, void *body) {
    if (!receiver || !body || desc->synthesized || !desc->imp ||
        ZNSend_CurrentImp(receiver, selector) != desc->imp)
        return 0;
    ZNThreadState *thread = ZNThread_State();
    DirectTable *table = tableOf(thread);
    if (!table) {
        table = new DirectTable;
        ZNThread_SetSlotValue(thread, tableSlot(), table);
    }
    Class cls = object_getClass(receiver);
    ZNDirectEntry &entry = slotOf(table, kind, cls, selector);
    kind->keep(body);
    // The old body goes last: letting go of it may run a bridge's code.
    ZNDirectEntry old = entry;
    entry.kind = kind;
    entry.cls = cls;
    entry.selector = selector;
    entry.desc = *desc;
    entry.owner = owner;
    entry.depth = depth;
    entry.body = body;
    if (old.body)
        old.kind->drop(old.body);
    return 1;
}

extern "C" void ZNDirect_Clear(const ZNDirectKind *kind) {
    ZNThreadState *thread = ZNThread_Find();
    DirectTable *table = thread ? tableOf(thread) : nullptr;
    if (!table)
        return;
    for (ZNDirectEntry &entry : table->entries)
        if (entry.kind == kind && entry.body)
            dropEntry(entry, kind->drop);
}
