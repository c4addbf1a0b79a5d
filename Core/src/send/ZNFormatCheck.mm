// printf-style formats: the calls known to take one, and the types of the
// values a format's conversions read.

#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNFormatCheck.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNType.h>

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Known {
    const char *name;
    ZNFormatSite site;
};

// The formatting calls of Foundation and of the C library.
const Known kSelectors[] = {
    {"stringWithFormat:", {2, 3}},
    {"localizedStringWithFormat:", {2, 3}},
    {"initWithFormat:", {2, 3}},
    {"initWithFormat:locale:", {2, 4}},
    {"appendFormat:", {2, 3}},
    {"stringByAppendingFormat:", {2, 3}},
    {"raise:format:", {3, 4}},
    {"handleFailureInMethod:object:file:lineNumber:description:", {6, 7}},
    {"handleFailureInFunction:file:lineNumber:description:", {5, 6}},
};
const Known kFunctions[] = {
    {"NSLog", {0, 1}},   {"printf", {0, 1}},   {"fprintf", {1, 2}},  {"dprintf", {1, 2}},
    {"sprintf", {1, 2}}, {"snprintf", {2, 3}}, {"asprintf", {1, 2}}, {"syslog", {1, 2}},
};

// A site with format < 0 records that a name takes no format.
struct Sites {
    std::mutex lock;
    std::unordered_map<std::string, ZNFormatSite> selectors;
    std::unordered_map<std::string, ZNFormatSite> functions;
    std::atomic<unsigned> generation{1};

    Sites() {
        for (const Known &k : kSelectors)
            selectors.emplace(k.name, k.site);
        for (const Known &k : kFunctions)
            functions.emplace(k.name, k.site);
    }
};

Sites &sites() {
    static Sites *s = new Sites;
    return *s;
}

bool lookUpSite(std::unordered_map<std::string, ZNFormatSite> &table, const char *name,
                ZNFormatSite *site) {
    Sites &s = sites();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = table.find(name);
    if (it == table.end() || it->second.format < 0)
        return false;
    *site = it->second;
    return true;
}

// Every send asks about its selector: the thread remembers the last
// answers by selector pointer until a declaration changes the table.
struct CachedSelector {
    SEL selector;
    unsigned generation;
    bool known;
    ZNFormatSite site;
};
constexpr unsigned kCachedSelectors = 32;
thread_local CachedSelector cachedSelectors[kCachedSelectors];

// ---- Parsing a format ----

struct Conversion {
    int number;       // 0 when unnumbered
    std::string type; // one encoding
};

class Parser {
  public:
    Parser(const char *format, bool objects, ZNDStr *err)
        : format_(format), objects_(objects), err_(err) {}

    // The values in the order they are passed; false with the reason.
    bool run(std::vector<std::string> *types) {
        for (const char *p = format_; *p;) {
            if (*p++ != '%')
                continue;
            if (*p == '%') {
                p++;
                continue;
            }
            if (!conversion(p))
                return false;
        }
        return order(types);
    }

  private:
    bool fail(const std::string &what) {
        ZNDStr_Appendf(err_, "%s in format \"%.50s%s\"", what.c_str(), format_,
                       strlen(format_) > 50 ? "..." : "");
        return false;
    }

    // "N$" at p: N (moving p past it), else 0.
    static int numberAt(const char *&p) {
        const char *q = p;
        int n = 0;
        while (isdigit((unsigned char)*q) && n < 100000)
            n = n * 10 + (*q++ - '0');
        if (q == p || *q != '$' || n == 0)
            return 0;
        p = q + 1;
        return n;
    }

    void add(int number, const char *type) { found_.push_back({number, type}); }

    // A width or precision: digits, or '*' with an optional number.
    void amount(const char *&p) {
        if (*p == '*') {
            p++;
            add(numberAt(p), "i");
            return;
        }
        while (isdigit((unsigned char)*p))
            p++;
    }

    // After '%': one conversion, p moved past it.
    bool conversion(const char *&p) {
        const char *start = p - 1;
        int number = numberAt(p);
        while (*p && strchr("-+ #0'I", *p))
            p++;
        amount(p);
        if (*p == '.') {
            p++;
            amount(p);
        }
        // Length: 0 none, 1 char or short, 2 long or wider, 3 long double.
        int length = 0;
        bool wide = false;
        if (*p == 'h') {
            length = 1;
            p += p[1] == 'h' ? 2 : 1;
        } else if (*p == 'l') {
            length = 2;
            wide = p[1] != 'l';
            p += p[1] == 'l' ? 2 : 1;
        } else if (*p == 'L') {
            length = 3;
            p++;
        } else if (*p && strchr("qjzt", *p)) {
            length = 2;
            p++;
        }
        char c = *p;
        if (!c)
            return fail("incomplete conversion \"" + std::string(start) + "\" at the end");
        p++;
        std::string text(start, (size_t)(p - start));
        switch (c) {
        case 'd':
        case 'i': add(number, length >= 2 ? "q" : "i"); return true;
        case 'D': add(number, "q"); return true;
        case 'o':
        case 'u':
        case 'x':
        case 'X': add(number, length >= 2 ? "Q" : "I"); return true;
        case 'O':
        case 'U': add(number, "Q"); return true;
        case 'c':
        case 'C': add(number, "i"); return true;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // GNUstep's formatting reads a long double as a double and
            // every later value from the wrong place.
            if (length == 3 && objects_)
                return fail("long double conversion \"" + text +
                            "\", which Foundation cannot format,");
            add(number, length == 3 ? "D" : "d");
            return true;
        case 's':
            if (wide)
                return fail("wide-character conversion \"" + text + "\" is not supported");
            add(number, "*");
            return true;
        case 'S': return fail("wide-character conversion \"" + text + "\" is not supported");
        case 'p': add(number, "^v"); return true;
        case '@':
            if (!objects_)
                return fail("conversion \"" + text + "\" of an Objective-C format");
            add(number, "@");
            return true;
        case 'm':
            if (objects_)
                break;
            return true; // the C library's text of errno: no value
        case 'n': return fail("conversion \"" + text + "\", which writes through its argument,");
        default: break;
        }
        return fail("unknown conversion \"" + text + "\"");
    }

    bool order(std::vector<std::string> *types) {
        bool numbered = false, plain = false;
        for (const Conversion &c : found_)
            (c.number ? numbered : plain) = true;
        if (!numbered) {
            for (const Conversion &c : found_)
                types->push_back(c.type);
            return true;
        }
        if (plain)
            return fail("numbered and unnumbered conversions mixed");
        std::vector<std::string> byNumber;
        for (const Conversion &c : found_) {
            if ((size_t)c.number > byNumber.size())
                byNumber.resize((size_t)c.number);
            std::string &slot = byNumber[(size_t)c.number - 1];
            if (!slot.empty() && slot != c.type)
                return fail("value " + std::to_string(c.number) + " converted as two types");
            slot = c.type;
        }
        for (size_t i = 0; i < byNumber.size(); i++)
            if (byNumber[i].empty())
                return fail("value " + std::to_string(i + 1) + " not converted");
        *types = byNumber;
        return true;
    }

    const char *format_;
    bool objects_;
    ZNDStr *err_;
    std::vector<Conversion> found_;
};

} // namespace

extern "C" int ZNFormat_SiteForSelector(SEL selector, ZNFormatSite *site) {
    if (!selector || !site)
        return 0;
    unsigned generation = sites().generation.load(std::memory_order_acquire);
    // Selectors lie 16 bytes apart at least.
    CachedSelector &slot = cachedSelectors[((uintptr_t)selector >> 4) % kCachedSelectors];
    if (slot.selector != selector || slot.generation != generation) {
        slot.known = lookUpSite(sites().selectors, sel_getName(selector), &slot.site);
        slot.selector = selector;
        slot.generation = generation;
    }
    if (slot.known)
        *site = slot.site;
    return slot.known ? 1 : 0;
}

extern "C" unsigned ZNFormat_Generation(void) {
    return sites().generation.load(std::memory_order_acquire);
}

extern "C" int ZNFormat_SiteForFunction(const char *name, ZNFormatSite *site) {
    return name && site && lookUpSite(sites().functions, name, site) ? 1 : 0;
}

extern "C" int ZNFormat_Declare(int function, const char *name, int format, int firstValue,
                                ZNDStr *err) {
    if (!name || !*name || (format >= 0 && (firstValue <= format || (!function && format < 2)))) {
        ZNDStr_Appendf(err, "illegal format site %d, %d for %s", format, firstValue,
                       name ? name : "(null)");
        return 1;
    }
    Sites &s = sites();
    std::lock_guard<std::mutex> guard(s.lock);
    (function ? s.functions : s.selectors)[name] =
        ZNFormatSite{format < 0 ? -1 : format, firstValue};
    s.generation.fetch_add(1, std::memory_order_release);
    return 0;
}

extern "C" int ZNFormat_ArgumentTypes(const char *format, int objects, ZNDStr *types, ZNDStr *err) {
    if (!format) {
        ZNDStr_Append(err, "no format", -1);
        return -1;
    }
    std::vector<std::string> found;
    if (!Parser(format, objects != 0, err).run(&found))
        return -1;
    for (const std::string &type : found)
        ZNDStr_Append(types, type.c_str(), (int)type.size());
    return (int)found.size();
}

extern "C" int ZNFormat_ArgumentTypesAt(const char *type, const void *address, ZNDStr *types,
                                        ZNDStr *text, ZNDStr *err) {
    const char *t = type ? ZNType_SkipQualifiers(type) : "";
    if (!address) {
        ZNDStr_Append(err, "no format", -1);
        return -1;
    }
    if (*t == '*' || (t[0] == '^' && *ZNType_SkipQualifiers(t + 1) == 'c')) {
        const char *format = *static_cast<const char *const *>(address);
        if (!format) {
            ZNDStr_Append(err, "the format is NULL", -1);
            return -1;
        }
        if (text)
            ZNDStr_Append(text, format, -1);
        return ZNFormat_ArgumentTypes(format, 0, types, err);
    }
    if (*t != '@') {
        ZNDStr_Appendf(err, "type \"%.20s\" holds no format", type ? type : "");
        return -1;
    }
    id object = *static_cast<const id *>(address);
    if (!object) {
        ZNDStr_Append(err, "the format is nil", -1);
        return -1;
    }
    // The class chain is read without a message: any object may come.
    bool isString = false;
    if (!ZNId_Check(object) && !class_isMetaClass(object_getClass(object)))
        for (Class c = object_getClass(object); c && !isString; c = class_getSuperclass(c))
            isString = c == [NSString class];
    std::string format;
    id raised = isString ? ZNGuard([&] {
        const char *utf8 = [(NSString *)object UTF8String];
        format = utf8 ? utf8 : "";
    })
                         : nil;
    if (!isString || raised) {
        ZNDStr_Append(err, "the format is not a string", -1);
        return -1;
    }
    if (text)
        ZNDStr_Append(text, format.c_str(), (int)format.size());
    return ZNFormat_ArgumentTypes(format.c_str(), 1, types, err);
}
