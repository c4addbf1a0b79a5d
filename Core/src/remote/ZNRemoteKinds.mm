// What a proxy for an object of another process says it is.  The runtime
// knows only the proxy's own class, so the object behind it is asked, once
// per proxy and class: each question is a round trip to the other process.
#import <Foundation/Foundation.h>

#include "remote/ZNRemote.h"

#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct Answers {
    std::vector<std::pair<Class, bool>> kinds;
};

std::mutex sLock;
std::unordered_map<id, Answers> *sAnswers;

// Called with each registered object freed: a proxy's answers go with it,
// before its address can name another proxy.
void forget(id object) {
    std::lock_guard<std::mutex> hold(sLock);
    if (sAnswers)
        sAnswers->erase(object);
}

bool known(id object, Class cls, bool *answer) {
    std::lock_guard<std::mutex> hold(sLock);
    if (!sAnswers)
        return false;
    auto found = sAnswers->find(object);
    if (found == sAnswers->end())
        return false;
    for (const auto &kind : found->second.kinds)
        if (kind.first == cls) {
            *answer = kind.second;
            return true;
        }
    return false;
}

void keep(id object, Class cls, bool answer) {
    std::lock_guard<std::mutex> hold(sLock);
    if (!sAnswers)
        sAnswers = new std::unordered_map<id, Answers>;
    (*sAnswers)[object].kinds.emplace_back(cls, answer);
}

} // namespace

extern "C" int ZNId_ClaimsKindOf(id object, Class cls) {
    // The runtime's answer first: a proxy's own class is a kind of none of
    // the classes asked about, so a proxy is asked only when that says no.
    if (ZNId_IsKindOf(object, cls))
        return 1;
    if (!object || !cls || !ZNRemote_IsDistantObject(object))
        return 0;
    bool answer = false;
    if (known(object, cls, &answer))
        return answer;
    static std::once_flag observing;
    std::call_once(observing, [] { ZNId_AddDeallocObserver(forget); });
    // Registered, so that its deallocation reaches the observer; the
    // registry's lock is never taken while ours is held.
    if (ZNId_RegisterRaw(object, nullptr) == ZNID_FAILED)
        return 0;
    BOOL said = NO;
    id failure = ZNGuard([&] { said = [object isKindOfClass:cls]; });
    // A process that does not answer is asked again next time.
    if (failure)
        return 0;
    keep(object, cls, said);
    return said;
}
