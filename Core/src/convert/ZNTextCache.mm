// The lifetime rule of the bridges' caches of a send's argument strings:
// the strings let go of while the send given them still runs.
#import <Foundation/Foundation.h>

#include <KelCore/Bridge/ZNTextCache.h>

#include <vector>

namespace {

struct Retired {
    id string;
    int depth; // released when the send at this depth returns
};

using RetiredList = std::vector<Retired>;

RetiredList *retiredOf(ZNTextSends *sends) { return static_cast<RetiredList *>(sends->retired); }

} // namespace

extern "C" void ZNText_SendBegins(ZNTextSends *sends, int depth) {
    sends->deepest = depth;
    if (depth > 0 && depth < ZNTEXT_DEPTHS) {
        sends->running[depth] = ++sends->serial;
        sends->depth = depth;
    } else {
        sends->depth = 0;
    }
}

extern "C" void ZNText_SendEnds(ZNTextSends *sends, int depth) {
    sends->depth = 0;
    sends->deepest = depth - 1;
    RetiredList *retired = retiredOf(sends);
    if (!retired || retired->empty())
        return;
    // Released once they are out of the list: a release may run code
    // that converts again.
    std::vector<id> due;
    size_t kept = 0;
    for (Retired &r : *retired) {
        if (r.depth >= depth)
            due.push_back(r.string);
        else
            (*retired)[kept++] = r;
    }
    retired->resize(kept);
    for (id string : due)
        [string release];
}

extern "C" void ZNText_LetGo(ZNTextSends *sends, id string, ZNTextUser user) {
    if (!string)
        return;
    if (!ZNText_Runs(sends, user)) {
        [string release];
        return;
    }
    RetiredList *retired = retiredOf(sends);
    if (!retired)
        sends->retired = retired = new RetiredList;
    retired->push_back({string, user.depth});
}

extern "C" void ZNText_Free(ZNTextSends *sends) {
    RetiredList *retired = retiredOf(sends);
    sends->retired = nullptr;
    if (!retired)
        return;
    for (Retired &r : *retired)
        [r.string release];
    delete retired;
}
