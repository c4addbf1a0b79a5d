// The NSStrings of short string arguments, per thread: a send given the
// same text as a send before it (the same bytes, length and UTF-8 flag;
// Perl strings change in place, so the text is compared, not the value's
// address) gets the string made last time.  An entry holds a retain of
// its string and the send given it last; a string is handed to the send
// without a retain of its own, so an entry replaced while that send still
// runs keeps its string until the send has returned.
#include "interp/KelPerlObjC.h"
#include "convert/KelPerlTextCache.h"

#import <Foundation/Foundation.h>

#include <KelCore/Bridge/ZNThread.h>

#include <cstring>
#include <vector>

namespace {

constexpr unsigned kTextEntries = 64;
// Longer texts are converted each time: an entry keeps its string alive.
constexpr size_t kLongestText = 64;
// Sends nested deeper convert their arguments each time.
constexpr int kTextDepths = 64;

struct TextEntry {
    id string; // retained
    size_t length;
    bool utf8;
    int userDepth; // the send given the string last, if it still runs
    unsigned long userSerial;
    char text[kLongestText];
};

struct RetiredText {
    id string;
    int depth; // released when the send at this depth returns
};

struct TextCache {
    TextEntry entries[kTextEntries] = {};
    std::vector<RetiredText> retired;
    unsigned long running[kTextDepths] = {}; // serials by depth
    unsigned long serial = 0;
    int depth = 0;   // the send whose arguments are converted, or 0
    int deepest = 0; // the sends running
};

struct TextCacheOwner {
    TextCache *cache = nullptr;
    ~TextCacheOwner() {
        if (!cache || ZNThread_ProcessExiting())
            return;
        for (TextEntry &e : cache->entries)
            [e.string release];
        for (RetiredText &r : cache->retired)
            [r.string release];
        delete cache;
    }
};
thread_local TextCache *tTextCache;
thread_local TextCacheOwner tTextCacheOwner;

TextCache &textCache() {
    if (TextCache *cache = tTextCache)
        return *cache;
    tTextCache = new TextCache;
    tTextCacheOwner.cache = tTextCache;
    return *tTextCache;
}

bool textUserRuns(const TextCache &cache, const TextEntry &e) {
    return e.userDepth > 0 && e.userDepth <= cache.deepest &&
           cache.running[e.userDepth] == e.userSerial;
}

} // namespace

void KelPerlText_SendBegins(int depth) {
    TextCache &cache = textCache();
    cache.deepest = depth;
    if (depth > 0 && depth < kTextDepths) {
        cache.running[depth] = ++cache.serial;
        cache.depth = depth;
    } else {
        cache.depth = 0;
    }
}

void KelPerlText_ArgumentsDone(void) {
    if (TextCache *cache = tTextCache)
        cache->depth = 0;
}

void KelPerlText_SendEnds(int depth) {
    TextCache *cache = tTextCache;
    if (!cache)
        return;
    cache->depth = 0;
    cache->deepest = depth - 1;
    while (!cache->retired.empty() && cache->retired.back().depth >= depth) {
        id string = cache->retired.back().string;
        cache->retired.pop_back();
        [string release];
    }
}

id KelPerlText_String(const void *key, const char *text, size_t length, bool utf8) {
    TextCache *cache = tTextCache;
    if (!cache || !cache->depth || length > kLongestText)
        return KelPerlObjC_String(text, length, utf8);
    uintptr_t a = reinterpret_cast<uintptr_t>(key);
    TextEntry &e = cache->entries[((a >> 4) ^ (a >> 10)) & (kTextEntries - 1)];
    if (e.string && e.length == length && e.utf8 == utf8 && !memcmp(e.text, text, length)) {
        e.userDepth = cache->depth;
        e.userSerial = cache->running[cache->depth];
        return e.string;
    }
    NSString *made =
        [[NSString alloc] initWithBytes:text
                                 length:length
                               encoding:utf8 ? NSUTF8StringEncoding : NSISOLatin1StringEncoding];
    if (!made)
        return nil;
    if (e.string) {
        if (textUserRuns(*cache, e))
            cache->retired.push_back({e.string, e.userDepth});
        else
            [e.string release];
    }
    e.string = made;
    e.length = length;
    e.utf8 = utf8;
    memcpy(e.text, text, length);
    e.userDepth = cache->depth;
    e.userSerial = cache->running[cache->depth];
    return made;
}
