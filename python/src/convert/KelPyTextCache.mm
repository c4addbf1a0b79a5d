// Text conversions that reuse what they made last time, per thread: the
// NSString of an interned str given as a send's argument, and the str of
// an immutable NSString.  Each entry holds a reference to its str and a
// retain of its NSString, so that neither address can name another value
// while the entry lasts.  An argument's NSString is handed to the sends
// without a retain of their own, under the core's rule (ZNTextCache.h).
#include "convert/KelPyConvertPrivate.h"
#include "interp/KelPyPrivate.h"

#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/Bridge/ZNTextCache.h>
#include <KelCore/Bridge/ZNThread.h>

namespace {

constexpr unsigned kEntries = 64;
// Longer texts are converted each time: an entry keeps its values alive.
constexpr Py_ssize_t kLongest = 200;

struct ArgumentEntry {
    PyObject *str; // interned
    id string;
    ZNTextUser user;
};

struct StrEntry {
    id string; // of an immutable class
    PyObject *str;
};

struct TextCache {
    ArgumentEntry arguments[kEntries] = {};
    StrEntry strs[kEntries] = {};
    ZNTextSends sends = {};
    ~TextCache();
};

unsigned slotOf(const void *address) {
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    return static_cast<unsigned>((a >> 4) ^ (a >> 10)) & (kEntries - 1);
}

TextCache::~TextCache() {
    for (ArgumentEntry &e : arguments) {
        KelPy_DecRefLater(e.str);
        [e.string release];
    }
    for (StrEntry &e : strs) {
        KelPy_DecRefLater(e.str);
        [e.string release];
    }
    ZNText_Free(&sends);
}

using ThreadCache = ZNTextThreadCache<TextCache>;
TextCache &threadCache() { return ThreadCache::get(); }

// The classes of the strings the Foundation hands out as immutable.
bool isImmutableClass(Class cls) {
    static Class known[8];
    static int count = -1;
    if (count < 0) {
        count = 0;
        KelPyLocalPool pool;
        static const unichar wide[] = {0x101, 'b'};
        id samples[] = {
            [ZNNSStringClass string],
            [ZNNSStringClass stringWithUTF8String:"a"],
            [[[ZNNSStringClass alloc] initWithBytes:"abc" length:3
                                           encoding:NSASCIIStringEncoding] autorelease],
            [[[ZNNSStringClass alloc] initWithCharacters:wide length:2] autorelease],
            @"constant",
        };
        for (id sample : samples) {
            Class c = object_getClass(sample);
            bool seen = false;
            for (int k = 0; k < count; k++)
                seen = seen || known[k] == c;
            if (!seen && count < 8 && !ZNId_IsKindOf(sample, ZNNSMutableStringClass))
                known[count++] = c;
        }
    }
    for (int k = 0; k < count; k++)
        if (known[k] == cls)
            return true;
    return false;
}

void enterStr(TextCache &cache, id string, PyObject *str) {
    StrEntry &e = cache.strs[slotOf(string)];
    if (e.string == string)
        return;
    [string retain];
    Py_INCREF(str);
    id oldString = e.string;
    PyObject *oldStr = e.str;
    e.string = string;
    e.str = str;
    // Releasing only drops what the entry held.
    Py_XDECREF(oldStr);
    [oldString release];
}

} // namespace

extern "C" id KelPyText_NewNSString(PyObject *value, ZNDStr *err) {
    if (PyUnicode_IS_ASCII(value))
        return [[ZNNSStringClass alloc] initWithBytes:PyUnicode_DATA(value)
                                               length:(NSUInteger)PyUnicode_GET_LENGTH(value)
                                             encoding:NSASCIIStringEncoding];
    // Strict: GNUstep would turn an unpaired surrogate into an empty string.
    PyObject *bytes = PyUnicode_AsEncodedString(value, "utf-16-le", "strict");
    if (!bytes) {
        PyErr_Clear();
        ZNDStr_Append(err, "Python object is not a string", -1);
        return ZNID_FAILED;
    }
    id s = [[ZNNSStringClass alloc]
        initWithCharacters:reinterpret_cast<const unichar *>(PyBytes_AS_STRING(bytes))
                    length:(NSUInteger)PyBytes_GET_SIZE(bytes) / sizeof(unichar)];
    Py_DECREF(bytes);
    return s;
}

extern "C" id KelPyText_ArgumentNSString(PyObject *value, ZNDStr *err) {
    if (!PyUnicode_CheckExact(value) || !PyUnicode_CHECK_INTERNED(value) ||
        PyUnicode_READY(value) < 0 || PyUnicode_GET_LENGTH(value) > kLongest)
        return nil;
    TextCache &cache = threadCache();
    if (!cache.sends.depth)
        return nil; // not inside a send
    ArgumentEntry &e = cache.arguments[slotOf(value)];
    if (e.str == value) {
        ZNText_Give(&cache.sends, &e.user);
        return e.string;
    }
    id string = KelPyText_NewNSString(value, err);
    if (string == ZNID_FAILED)
        return ZNID_FAILED;
    if (e.str) {
        Py_DECREF(e.str);
        ZNText_LetGo(&cache.sends, e.string, e.user);
    }
    e.str = Py_NewRef(value);
    e.string = string;
    e.user = ZNTextUser{};
    ZNText_Give(&cache.sends, &e.user);
    enterStr(cache, string, value);
    return string;
}

extern "C" PyObject *KelPyText_CachedStr(id string) {
    TextCache *cache = ThreadCache::find();
    if (!cache)
        return nullptr;
    StrEntry &e = cache->strs[slotOf(string)];
    return e.string == string ? Py_NewRef(e.str) : nullptr;
}

extern "C" void KelPyText_KeepStr(id string, PyObject *str) {
    if (PyUnicode_GET_LENGTH(str) <= kLongest && isImmutableClass(object_getClass(string)))
        enterStr(threadCache(), string, str);
}

extern "C" void *KelPyText_SendBegin(void) {
    TextCache &cache = threadCache();
    ZNText_SendBegins(&cache.sends, cache.sends.deepest + 1);
    return &cache;
}

extern "C" void KelPyText_SendEnd(void *begun) {
    ZNTextSends &sends = static_cast<TextCache *>(begun)->sends;
    ZNText_SendEnds(&sends, sends.deepest);
}
