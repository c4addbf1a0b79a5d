// Incoming calls of script methods: C arguments to script values, the
// body's result to the method's return type in the thread's return buffer.
//
// What a call needs from the method's types (argument types and places,
// return type and size) is worked out once per type text and kept in a
// plan.  Plans are keyed and checked by the text itself, so a method whose
// signature changes simply finds another plan; they are never freed, and
// there are as many as there are distinct signatures.  The method lists
// the core installs carry the unique copy of their signature text, which
// lives for the process: that pointer alone names its plan.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/Bridge/ZNDispatch.h>

#include "methods/ZNMethodPrivate.h"
#include "send/ZNIncomingPrivate.h"
#include "send/ZNSendPrivate.h"

#include <stddef.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// What an incoming call of a signature needs of its types.
struct ZNCallPlanArg {
    const char *type; // the argument's type in the plan's layout, offset included
    long offset;
    bool fromFrame;    // offset written "+n": from the frame record itself
    const char *start; // the type without name and qualifiers
    long slot;         // directSlot of the fetch
};

struct ZNCallPlan {
    std::string types;                 // the method's type text
    const char *unique;                // ZNSig_Unique of the text
    std::string layout;                // the rebuilt signature the places come from
    int argCount;                      // ZNSig_ArgCount of the method
    std::vector<ZNCallPlanArg> places; // up to the first argument without a place
    const char *returnType;            // inside `types`
    long returnSize;
    bool largeCompound;
    long returnSlot; // directSlot of the store
};

namespace {

using ArgPlace = ZNCallPlanArg;
using Plan = ZNCallPlan;

// Where the value of a large compound result lies in the return buffer;
// a multiple of 16, so that the value is aligned for any type.
constexpr size_t kValueOffset = 128;

bool isCompoundReturn(char letter) { return letter == '{' || letter == '(' || letter == '['; }

// A type whose conversion is the converter slot's own, with nothing of the
// core's around it (no structure walk, checks, ownership or aliases), goes
// straight to the slot: its offset in the language's converter table, else -1.
long directSlot(const char *start, bool forStore) {
    static ZNConverterTable layout;
    const char *letters = forStore ? "cCBiIsSlLqQfdv" : "@#:cCBiIsSlLqQfd";
    if (!*start || !strchr(letters, *start))
        return -1;
    ZNConverterSlot *slot = ZNLang_SlotForType(&layout, start, forStore);
    return slot ? (long)((char *)slot - (char *)&layout) : -1;
}

// An argument's place, as ZNSig_NextArg reads it; false when it has none.
bool placeOf(const char *type, ArgPlace *place) {
    if (!*type || *type == '>' || *ZNType_SkipQualifiers(ZNType_SkipName(type)) == '.')
        return false;
    const char *offset = ZNType_Skip(type);
    if (ZNType_SkipOffset(offset) == offset)
        return false;
    place->type = type;
    place->fromFrame = *offset == '+';
    place->offset = strtol(offset, nullptr, 10);
    place->start = ZNType_SkipQualifiers(ZNType_SkipName(type));
    place->slot = directSlot(place->start, false);
    return true;
}

Plan *buildPlan(Method method, const char *types) {
    auto plan = std::make_unique<Plan>();
    plan->types = types;
    plan->unique = ZNSig_Unique(types);
    plan->argCount = ZNSig_ArgCount(method);
    const char *layout = ZNSig_FromPrototype(types, nullptr);
    if (layout) {
        plan->layout = layout;
        const char *cursor = ZNType_SkipWithOffset(plan->layout.c_str());
        ArgPlace place;
        while (placeOf(cursor, &place)) {
            plan->places.push_back(place);
            const char *next = ZNType_SkipWithOffset(cursor);
            if (next == cursor)
                break;
            cursor = next;
        }
    }
    plan->returnType = ZNType_SkipQualifiers(ZNType_SkipName(plan->types.c_str()));
    long size = *plan->returnType == 'v' ? 0 : ZNType_Size(plan->returnType);
    plan->returnSize = size < 0 ? 0 : size;
    plan->largeCompound = isCompoundReturn(*plan->returnType) && plan->returnSize > 8;
    plan->returnSlot = directSlot(plan->returnType, true);
    return plan.release();
}

struct PlanTable {
    std::mutex lock;
    std::unordered_map<std::string, Plan *> byTypes;
};

PlanTable &planTable() {
    static PlanTable *table = new PlanTable;
    return *table;
}

// Plans by unique text pointer, shared by all threads without a lock: a
// slot holds one immutable plan, and a hit is a plan whose unique text is
// the very pointer asked about.
constexpr int kSharedPlans = 64;
std::atomic<const Plan *> sharedPlans[kSharedPlans];

size_t planSlot(const char *types, int count) { return ((uintptr_t)types >> 4) % (size_t)count; }

// A few plans of the thread for other type texts, looked up without the
// lock; the entry's type pointer is only a hint, the text decides.
constexpr int kCachedPlans = 8;
struct CachedPlan {
    const char *types;
    const Plan *plan;
};
thread_local CachedPlan cachedPlans[kCachedPlans];

const Plan *planFor(Method method) {
    const char *types = method_getTypeEncoding(method);
    if (!types)
        return nullptr;
    std::atomic<const Plan *> &shared = sharedPlans[planSlot(types, kSharedPlans)];
    const Plan *hit = shared.load(std::memory_order_acquire);
    if (hit && hit->unique == types)
        return hit;
    CachedPlan &slot = cachedPlans[planSlot(types, kCachedPlans)];
    if (slot.types == types && strcmp(slot.plan->types.c_str(), types) == 0)
        return slot.plan;
    const Plan *plan;
    {
        PlanTable &table = planTable();
        std::lock_guard<std::mutex> guard(table.lock);
        Plan *&entry = table.byTypes[types];
        if (!entry)
            entry = buildPlan(method, types);
        plan = entry;
    }
    if (plan->unique == types)
        shared.store(plan, std::memory_order_release);
    else
        slot = CachedPlan{types, plan};
    return plan;
}

// The calling thread's return buffer with room for a value of `size`
// bytes at kValueOffset; what the value takes is zeroed (at the buffer's
// start, or at kValueOffset after the two address words when `away`).  A
// small header before it records its capacity and the zone it came from;
// it only grows, by a new block: the previous call's value is dead once it
// was copied out, so nothing is copied and nothing is reallocated.
struct BufferHeader {
    size_t capacity;
    NSZone *zone;
};

void *returnBuffer(ZNThreadState *thread, size_t size, bool away) {
    char *buffer = static_cast<char *>(thread->returnBuffer);
    BufferHeader *header = buffer ? reinterpret_cast<BufferHeader *>(buffer) - 1 : nullptr;
    size_t total = kValueOffset + size;
    if (!header || header->capacity < total) {
        NSZone *zone = ZNZone_Temp ? (NSZone *)ZNZone_Temp : NSDefaultMallocZone();
        if (header)
            NSZoneFree(header->zone, header);
        thread->returnBuffer = nullptr;
        header = static_cast<BufferHeader *>(NSZoneMalloc(zone, sizeof(BufferHeader) + total));
        if (!header)
            return nullptr;
        header->capacity = total;
        header->zone = zone;
        buffer = reinterpret_cast<char *>(header + 1);
        thread->returnBuffer = buffer;
    }
    if (away) {
        memset(buffer, 0, 2 * sizeof(void *));
        memset(buffer + kValueOffset, 0, size);
    } else {
        memset(buffer, 0, size > 16 ? size : 16);
    }
    return buffer;
}

} // namespace

void ZNIncoming_FreeReturnBuffer(ZNThreadState *record) {
    if (auto *buffer = static_cast<char *>(record->returnBuffer)) {
        record->returnBuffer = nullptr;
        BufferHeader *header = reinterpret_cast<BufferHeader *>(buffer) - 1;
        NSZoneFree(header->zone, header);
    }
}

namespace {

using ConverterSlot = ZNConverterSlot *;

ConverterSlot slotAt(ZNLang *lang, long offset) {
    return reinterpret_cast<ConverterSlot>(reinterpret_cast<char *>(lang->converters) + offset);
}

// The slot a fetch may go to directly; objects only when no run-time type
// check asks the core to look at them first.
ConverterSlot directFetch(ZNDStr *err, ZNLang *lang, long offset, void *out) {
    if (!err || offset < 0 || !lang->converters || !out)
        return nullptr;
    if (ZNOpt_RuntimeTypeCheck && offset <= (long)offsetof(ZNConverterTable, klass))
        return nullptr;
    ConverterSlot slot = slotAt(lang, offset);
    *static_cast<void **>(out) = nullptr;
    return slot->fetch ? slot : nullptr;
}

} // namespace

const ZNCallPlan *ZNMethod_CallPlan(Method method) { return method ? planFor(method) : nullptr; }

int ZNCallPlan_ArgCount(const ZNCallPlan *plan) { return plan ? plan->argCount : 0; }

extern "C" void *ZNMethod_CallScript(void *name, void *body, ZNDStr *err, ZNLang *lang,
                                     ZNScriptCallFunc call, id *outExceptionName, int count,
                                     void **valueSlots, void **resultSlot, id receiver,
                                     Method method, void *frame) {
    return ZNMethod_CallScriptIn(ZNThread_State(), name, body, err, lang, call, outExceptionName,
                                 count, valueSlots, resultSlot, receiver, method, frame, nullptr);
}

void *ZNMethod_CallScriptIn(ZNThreadState *thread, void *name, void *body, ZNDStr *err,
                            ZNLang *lang, ZNScriptCallFunc call, id *outExceptionName, int count,
                            void **valueSlots, void **resultSlot, id receiver, Method method,
                            void *frame, const ZNCallPlan *plan) {
    id ignoredName = nil;
    if (!outExceptionName)
        outExceptionName = &ignoredName;
    *outExceptionName = nil;
    if (ZNMethod_StackExhausted(thread, err)) {
        *outExceptionName = ZNInterpErrorException;
        return nullptr;
    }
    if (!plan && method)
        plan = planFor(method);
    if (!lang || !call || !plan || (count > 0 && !valueSlots)) {
        ZNDStr_Append(err, "incomplete incoming call: no language, body caller, method or slots",
                      -1);
        *outExceptionName = ZNKelSysException;
        return nullptr;
    }
    SEL selector = method_getName(method);
    if (count == 0)
        count = plan->argCount;

    char *areaBase = frame ? *static_cast<char **>(frame) : nullptr;
    for (int i = 0; i < count; i++) {
        const ArgPlace *place = frame && i < (int)plan->places.size() ? &plan->places[i] : nullptr;
        void *address =
            place ? (place->fromFrame ? static_cast<char *>(frame) : areaBase) : nullptr;
        if (!address) {
            ZNDStr_Appendf(err, "%s has fewer than %d arguments",
                           ZNMethod_Describe(object_getClass(receiver), selector).c_str(), count);
            *outExceptionName = ZNTypeConversionException;
            return nullptr;
        }
        address = static_cast<char *>(address) + place->offset;
        if (i < 2) {
            ZNAssert(*place->start == (i == 0 ? '@' : ':'));
            address = i == 0 ? (void *)&receiver : (void *)&selector;
            // The bridge may hand in its own value of the receiver or the
            // selector; it is the one the fetch would make.
            if (valueSlots[i] && *static_cast<void **>(valueSlots[i]))
                continue;
        }
        int failed;
        ConverterSlot direct = directFetch(err, lang, place->slot, valueSlots[i]);
        if (direct) {
            failed = direct->fetch(err, valueSlots[i], address, place->start, 0);
        } else {
            failed = ZNCValue_Fetch(err, lang, valueSlots[i], address, place->type, 0);
        }
        if (failed) {
            *outExceptionName = ZNTypeConversionException;
            return nullptr;
        }
    }

    if (call(name, body, err, count, valueSlots, resultSlot)) {
        *outExceptionName = ZNKelSysException;
        return nullptr;
    }

    const char *returnType = plan->returnType;
    char *buffer =
        static_cast<char *>(returnBuffer(thread, (size_t)plan->returnSize, plan->largeCompound));
    if (!buffer) {
        ZNDStr_Append(err, "no memory for the return value", -1);
        *outExceptionName = ZNKelSysException;
        return nullptr;
    }
    char *value = buffer;
    if (plan->largeCompound) {
        value = buffer + kValueOffset;
        reinterpret_cast<void **>(buffer)[0] = value;
        reinterpret_cast<void **>(buffer)[1] = value;
    }
    int failed = 0;
    if (resultSlot && *resultSlot) {
        ConverterSlot direct = err && plan->returnSlot >= 0 && lang->converters
                                   ? slotAt(lang, plan->returnSlot)
                                   : nullptr;
        failed = direct && direct->store
                     ? direct->store(err, *resultSlot, value, returnType, ZNCONV_PROMOTED)
                     : ZNCValue_Store(err, lang, *resultSlot, value, returnType, ZNCONV_PROMOTED);
    }
    if (failed) {
        std::string reason = ZNDStr_String(err);
        ZNDStrHolder ctype;
        ZNType_ToCText(lang, returnType, &ctype);
        ZNDStr_SetLength(err, 0);
        std::string method = ZNMethod_Describe(object_getClass(receiver), selector);
        ZNDStr_Appendf(err, "bad return value from %s for type \"%s\": %s", method.c_str(),
                       ctype.c_str(), reason.c_str());
        *outExceptionName = ZNTypeConversionException;
        return nullptr;
    }
    return buffer;
}
