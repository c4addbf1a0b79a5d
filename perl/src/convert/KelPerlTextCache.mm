// The NSStrings of short string arguments, per thread: a send given the
// same text as a send before it (the same bytes, length and UTF-8 flag;
// Perl strings change in place, so the text is compared, not the value's
// address) gets the string made last time.  An entry holds a retain of
// its string; a string is handed to the send without a retain of its own,
// under the core's rule (ZNTextCache.h).
#include "interp/KelPerlObjC.h"
#include "convert/KelPerlTextCache.h"

#import <Foundation/Foundation.h>

#include <KelCore/Bridge/ZNTextCache.h>
#include <KelCore/Bridge/ZNThread.h>

#include <cstring>

namespace {

constexpr unsigned kTextEntries = 64;
// Longer texts are converted each time: an entry keeps its string alive.
constexpr size_t kLongestText = 64;

struct TextEntry {
    id string; // retained
    size_t length;
    bool utf8;
    ZNTextUser user;
    char text[kLongestText];
};

struct TextCache {
    TextEntry entries[kTextEntries] = {};
    ZNTextSends sends = {};
    ~TextCache();
};

TextCache::~TextCache() {
    for (TextEntry &e : entries)
        [e.string release];
    ZNText_Free(&sends);
}

using ThreadCache = ZNTextThreadCache<TextCache>;

} // namespace

void KelPerlText_SendBegins(int depth) { ZNText_SendBegins(&ThreadCache::get().sends, depth); }

void KelPerlText_ArgumentsDone(void) {
    if (TextCache *cache = ThreadCache::find())
        ZNText_ArgumentsDone(&cache->sends);
}

void KelPerlText_SendEnds(int depth) {
    if (TextCache *cache = ThreadCache::find())
        ZNText_SendEnds(&cache->sends, depth);
}

id KelPerlText_String(const void *key, const char *text, size_t length, bool utf8) {
    TextCache *cache = ThreadCache::find();
    if (!cache || !cache->sends.depth || length > kLongestText)
        return KelPerlObjC_String(text, length, utf8);
    uintptr_t a = reinterpret_cast<uintptr_t>(key);
    TextEntry &e = cache->entries[((a >> 4) ^ (a >> 10)) & (kTextEntries - 1)];
    if (e.string && e.length == length && e.utf8 == utf8 && !memcmp(e.text, text, length)) {
        ZNText_Give(&cache->sends, &e.user);
        return e.string;
    }
    NSString *made =
        [[NSString alloc] initWithBytes:text
                                 length:length
                               encoding:utf8 ? NSUTF8StringEncoding : NSISOLatin1StringEncoding];
    if (!made)
        return nil;
    ZNText_LetGo(&cache->sends, e.string, e.user);
    e.string = made;
    e.length = length;
    e.utf8 = utf8;
    memcpy(e.text, text, length);
    e.user = ZNTextUser{};
    ZNText_Give(&cache->sends, &e.user);
    return made;
}
