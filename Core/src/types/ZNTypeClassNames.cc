// Class names of object types in single quotes, cached per encoding.

#include <KelCore/ZNType.h>

#include "types/ZNTypeInternal.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// Lives for the process: callers keep the returned texts.
struct QuotedNames {
    std::mutex lock;
    std::unordered_map<std::string, std::string> texts;
};

QuotedNames &quotedNames() {
    static QuotedNames *cache = new QuotedNames;
    return *cache;
}

} // namespace

extern "C" const char *ZNType_QuoteClassNames(const char *encoding) {
    if (!encoding)
        return encoding;
    const char *p = encoding;
    if (*p == '[') {
        p++;
        while (zntype::isDigit(*p))
            p++;
    }
    if (p[0] != '@' || p[1] != '"')
        return encoding;
    QuotedNames &cache = quotedNames();
    std::lock_guard<std::mutex> hold(cache.lock);
    auto found = cache.texts.find(encoding);
    if (found != cache.texts.end())
        return found->second.c_str();
    std::string quoted = encoding;
    for (char &c : quoted)
        if (c == '"')
            c = '\'';
    // Map nodes never move, so the text stays where it is.
    return cache.texts.emplace(encoding, std::move(quoted)).first->second.c_str();
}
