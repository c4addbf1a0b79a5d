// The searcher: tries the matcher at successive positions, skipping those
// that the fastmap and the anchors rule out.
#include "regex/ZNRegexMatcher.h"

#include <string.h>

namespace {

using namespace znre;

// The only character the fastmap admits, or -1.
int soleChar(const char *fastmap) {
    int found = -1;
    for (int c = 0; c < 256; c++)
        if (fastmap[c]) {
            if (found >= 0)
                return -1;
            found = c;
        }
    return found;
}

// Scans for the positions the fastmap admits.  Without translation, once
// a stretch has shown no admitted byte and the fastmap admits a single
// byte, memchr takes over.
class Scanner {
  public:
    Scanner(const unsigned char *s1, int size1, const unsigned char *s2, const char *fastmap,
            const unsigned char *tr)
        : s1_(s1), s2_(s2), size1_(size1), fastmap_(fastmap), tr_(tr) {}

    // The first admitted position in [from, to] (to < size1 + size2), or to + 1.
    int next(int from, int to) {
        for (int piece = 0; piece < 2; piece++) {
            const unsigned char *base = piece == 0 ? s1_ : s2_;
            int offset = piece == 0 ? 0 : size1_;
            int low = piece == 0 ? from : (from > size1_ ? from : size1_);
            int high = piece == 0 ? (to < size1_ - 1 ? to : size1_ - 1) : to;
            if (low > high)
                continue;
            const unsigned char *p = base + (low - offset);
            const unsigned char *end = base + (high - offset + 1);
            if (const unsigned char *hit = find(p, end))
                return offset + (int)(hit - base);
        }
        return to + 1;
    }

  private:
    const unsigned char *s1_, *s2_;
    int size1_;
    const char *fastmap_;
    const unsigned char *tr_;
    int sole_ = -2; // -2 not yet known, -1 none

    const unsigned char *find(const unsigned char *p, const unsigned char *end) {
        if (sole_ == -2 && end - p > 256) {
            for (const unsigned char *stop = p + 256; p < stop; p++)
                if (fastmap_[tr_[*p]])
                    return p;
            sole_ = tr_ == identity ? soleChar(fastmap_) : -1;
        }
        if (sole_ >= 0)
            return (const unsigned char *)memchr(p, sole_, (size_t)(end - p));
        for (; p < end; p++)
            if (fastmap_[tr_[*p]])
                return p;
        return nullptr;
    }
};

} // namespace

extern "C" int znre_search_pattern_2(struct re_pattern_buffer *buffer, const char *string1,
                                     int size1, const char *string2, int size2, int pos, int range,
                                     struct znre_registers *registers, int mstop) {
    ZNRE_CHECK(buffer && buffer->buffer && buffer->used > 0);
    ZNRE_CHECK(size1 >= 0 && size2 >= 0 && pos >= 0 && mstop >= 0);
    ZNRE_CHECK(size1 <= INT32_MAX - size2);
    const int total = size1 + size2;
    ZNRE_CHECK((long)pos + range >= 0 && (long)pos + range <= total);
    ZNRE_CHECK(pos <= mstop && mstop <= total);
    ZNRE_CHECK((string1 || size1 == 0) && (string2 || size2 == 0));
    const unsigned char *s1 = (const unsigned char *)(string1 ? string1 : "");
    const unsigned char *s2 = (const unsigned char *)(string2 ? string2 : "");
    auto charAt = [&](int i) -> int { return i < size1 ? s1[i] : s2[i - size1]; };

    if (buffer->fastmap && !buffer->fastmap_accurate)
        znre_compile_fastmap(buffer);
    const char *fastmap = buffer->fastmap && buffer->fastmap_accurate && buffer->can_be_null != 1
                              ? buffer->fastmap
                              : nullptr;
    const unsigned char *tr = buffer->translate ? buffer->translate : identity;
    const int anchor = buffer->anchor;
    Matcher matcher(buffer, s1, size1, s2, size2, mstop);
    // The position when a match starts there, -2 when the stack ran out,
    // else -1 (also for a position that is not at a line start under ^).
    auto tryAt = [&](int at) {
        if (anchor == 1 && at > 0 && charAt(at - 1) != '\n')
            return -1;
        int r = matcher.run(at, registers);
        return r >= 0 ? at : r;
    };

    if (anchor == 2) {
        int low = range < 0 ? pos + range : pos;
        return low == 0 ? tryAt(0) : -1;
    }

    if (range >= 0) {
        // Positions past mstop cannot hold a match.
        int last = pos + range < mstop ? pos + range : mstop;
        Scanner scanner(s1, size1, s2, fastmap, tr);
        // A program that begins with a counted loop: when it fails at a
        // position, it fails at every later one inside the run the loop took.
        const unsigned char *code = (const unsigned char *)buffer->buffer;
        bool leadingRepeat = code[0] == SimpleRepeat || code[0] == PossessiveRepeat;
        for (int at = pos; at <= last; at++) {
            if (fastmap) {
                if (at < total) {
                    at = scanner.next(at, last < total ? last : total - 1);
                    if (at > last)
                        return -1;
                }
                if (at == total && !buffer->can_be_null)
                    return -1;
            }
            int r = tryAt(at);
            if (r != -1)
                return r;
            if (leadingRepeat)
                while (at < mstop && itemAccepts(code, 3, tr[charAt(at)]))
                    at++;
        }
        return -1;
    }

    for (int at = pos; at >= pos + range; at--) {
        if (at > mstop)
            continue;
        if (fastmap) {
            if (at < total ? !fastmap[tr[charAt(at)]] : !buffer->can_be_null)
                continue;
        }
        int r = tryAt(at);
        if (r != -1)
            return r;
    }
    return -1;
}

extern "C" int znre_search_pattern(struct re_pattern_buffer *buffer, const char *string, int size,
                                   int pos, int range, struct znre_registers *registers) {
    return znre_search_pattern_2(buffer, string, size, nullptr, 0, pos, range, registers, size);
}
