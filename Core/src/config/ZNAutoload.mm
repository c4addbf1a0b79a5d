// Class autoload: the chain of loaders asked for classes that do not exist.

#include <KelCore/KelCore.h>

#include "config/ZNAutoloadPrivate.h"

#import <Foundation/NSZone.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

struct Handler {
    Handler *next;
    ZNAutoloadFunction function;
    NSZone *zone;
};

std::mutex chainLock;
Handler *chain = nullptr; // newest first
bool autoloadOn = false;
bool autoloadInitialized = false;
objc_get_unknown_class_handler previousHandler = nullptr;

// Names whose autoload is running on this thread: a loader that defines
// the class makes the runtime look the name up again (objc_allocateClassPair
// does), and a superclass may autoload in turn.
thread_local std::vector<std::string> loading;

bool isLoading(const char *name) {
    for (const std::string &n : loading)
        if (n == name)
            return true;
    return false;
}

Class unknownClass(const char *name) {
    Class cls = ZNClass_Load(name);
    if (!cls && previousHandler && !isLoading(name))
        cls = previousHandler(name);
    return cls;
}

} // namespace

ZNAutoloadPause::ZNAutoloadPause(const char *name) { loading.emplace_back(name ? name : ""); }

ZNAutoloadPause::~ZNAutoloadPause() { loading.pop_back(); }

extern "C" ZN_EXPORT Class ZNClass_Load(const char *name) {
    Class cls = ZNClass_LookUp(name);
    if (ZNClass_CheckName(name, "class", nullptr))
        return Nil;
    if (cls || isLoading(name))
        return cls;
    std::vector<ZNAutoloadFunction> loaders;
    {
        std::lock_guard<std::mutex> guard(chainLock);
        for (Handler *h = chain; h; h = h->next)
            loaders.push_back(h->function);
    }
    if (loaders.empty())
        return Nil;
    loading.emplace_back(name);
    for (ZNAutoloadFunction function : loaders)
        if ((cls = function(name)))
            break;
    loading.pop_back();
    return cls;
}

extern "C" ZN_EXPORT void ZNClass_AddAutoloadHandler(ZNAutoloadFunction function) {
    if (!function)
        return;
    NSZone *zone = ZNZone_Runtime ? (NSZone *)ZNZone_Runtime : NSDefaultMallocZone();
    Handler *h = (Handler *)NSZoneMalloc(zone, sizeof(Handler));
    h->function = function;
    h->zone = zone;
    std::lock_guard<std::mutex> guard(chainLock);
    h->next = chain;
    chain = h;
}

extern "C" ZN_EXPORT BOOL ZNClass_RemoveAutoloadHandler(ZNAutoloadFunction function) {
    Handler *found = nullptr;
    {
        std::lock_guard<std::mutex> guard(chainLock);
        for (Handler **link = &chain; *link; link = &(*link)->next) {
            if ((*link)->function == function) {
                found = *link;
                *link = found->next;
                break;
            }
        }
    }
    if (!found)
        return NO;
    NSZoneFree(found->zone, found);
    return YES;
}

extern "C" ZN_EXPORT BOOL ZNClass_SetAutoload(BOOL on) {
    BOOL previous = autoloadOn ? YES : NO;
    bool wanted = on != NO;
    if (wanted == autoloadOn)
        return previous;
    if (wanted) {
        // Whatever handler was there keeps answering what the chain cannot.
        objc_get_unknown_class_handler old = objc_setGetUnknownClassHandler(unknownClass);
        if (old != unknownClass)
            previousHandler = old;
    } else {
        objc_setGetUnknownClassHandler(previousHandler);
    }
    autoloadOn = wanted;
    return previous;
}

extern "C" ZN_EXPORT BOOL ZNClass_GetAutoload(void) { return autoloadOn ? YES : NO; }

extern "C" ZN_EXPORT void ZNClass_InitAutoload(void) {
    if (autoloadInitialized)
        return;
    autoloadInitialized = true;
    ZNClass_SetAutoload(YES);
}

extern "C" void ZNInit_ClassAutoload(void) { ZNClass_InitAutoload(); }
