// The searcher: tries the matcher at successive positions, skipping those
// that the fastmap and the anchors rule out.
#include "ZNRegexPrivate.h"

#include <string.h>

namespace {

using namespace znre;

// The only character the fastmap admits, or -1.
int soleChar(const char *fastmap) {
    // A map that admits nothing also gives -1, the same answer as one admitting several
    // characters; the caller then takes the table scan, which handles both.
    int found = -1;
    for (int c = 0; c < 256; c++)
        if (fastmap[c]) {
            if (found >= 0)
                return -1;
            found = c;
        }
    return found;
}

// The first position in [from, to] (to < size1 + size2) whose translated
// character the fastmap admits, or to + 1.  With `only` >= 0 (no
// translation, one admitted character) memchr does the scan.
int scanForward(const unsigned char *s1, int size1, const unsigned char *s2, int from, int to,
                const char *fastmap, const unsigned char *tr, int only) {
    // Global positions are cut at size1 into one range per string. With size1 = 3, from = 1 and to
    // = 5, piece 0 covers 1 to 2 and piece 1 covers 3 to 5, read from s2[0] to s2[2]. A piece with
    // low > high is empty and skipped.
    for (int piece = 0; piece < 2; piece++) {
        const unsigned char *base = piece == 0 ? s1 : s2;
        int offset = piece == 0 ? 0 : size1;
        int low = piece == 0 ? from : (from > size1 ? from : size1);
        int high = piece == 0 ? (to < size1 - 1 ? to : size1 - 1) : to;
        if (low > high)
            continue;
        const unsigned char *p = base + (low - offset);
        const unsigned char *end = base + (high - offset + 1);
        // memchr compares raw bytes, so this branch is right only while the translation is the
        // identity, which the caller checks before it passes a character.
        if (only >= 0) {
            const void *hit = memchr(p, only, (size_t)(end - p));
            if (hit)
                return offset + (int)((const unsigned char *)hit - base);
            continue;
        }
        while (p < end && !fastmap[tr[*p]])
            p++;
        if (p < end)
            return offset + (int)(p - base);
    }
    return to + 1;
}

} // namespace

extern "C" int znre_search_pattern_2(struct re_pattern_buffer *buffer, const char *string1,
                                     int size1, const char *string2, int size2, int pos, int range,
                                     struct znre_registers *registers, int mstop) {
    ZNRE_CHECK(buffer && buffer->buffer && buffer->used > 0);
    ZNRE_CHECK(size1 >= 0 && size2 >= 0 && pos >= 0 && mstop >= 0);
    ZNRE_CHECK(size1 <= INT32_MAX - size2);
    const int total = size1 + size2;
    // The sum is taken in long because pos + range could overflow an int before it is compared.
    // After this check the int sums below stay within 0 to total.
    ZNRE_CHECK((long)pos + range >= 0 && (long)pos + range <= total);
    ZNRE_CHECK(pos <= mstop && mstop <= total);
    ZNRE_CHECK((string1 || size1 == 0) && (string2 || size2 == 0));
    const unsigned char *s1 = (const unsigned char *)(string1 ? string1 : "");
    const unsigned char *s2 = (const unsigned char *)(string2 ? string2 : "");
    auto charAt = [&](int i) -> int { return i < size1 ? s1[i] : s2[i - size1]; };

    if (buffer->fastmap && !buffer->fastmap_accurate)
        znre_compile_fastmap(buffer);
    // When can_be_null is 1 the map is left out, since an empty match may begin before a character
    // the map does not admit. Any other nonzero value keeps the map but still lets the end
    // position be tried.
    const char *fastmap =
        buffer->fastmap && buffer->fastmap_accurate && buffer->can_be_null != 1 ? buffer->fastmap
                                                                                : nullptr;
    const unsigned char *tr = buffer->translate ? buffer->translate : identity;
    const int anchor = buffer->anchor;
    auto tryAt = [&](int at) {
        return znre_match_pattern_2(buffer, string1, size1, string2, size2, at, registers, mstop);
    };

    // Here the pattern can match only at position 0, so one attempt is enough, and only if the
    // range reaches 0. A backward search from pos 4 with range -4 does; with range -3 it gives -1.
    if (anchor == 2) {
        int low = range < 0 ? pos + range : pos;
        if (low != 0)
            return -1;
        int r = tryAt(0);
        return r >= 0 ? 0 : r;
    }

    if (range >= 0) {
        // Positions past mstop cannot hold a match.
        int last = pos + range < mstop ? pos + range : mstop;
        // soleChar may read all 256 map entries, so it is called only when the range is longer
        // than that.
        int only = fastmap && tr == identity && range > 256 ? soleChar(fastmap) : -1;
        for (int at = pos; at <= last; at++) {
            if (fastmap) {
                if (at < total) {
                    // The scan stops at total - 1, as no character stands at total. If last is
                    // total and nothing is admitted, the result is total, which the next test
                    // settles through can_be_null; otherwise it is last + 1 and the search ends.
                    at = scanForward(s1, size1, s2, at, last < total ? last : total - 1, fastmap,
                                     tr, only);
                    if (at > last)
                        return -1;
                }
                if (at == total && !buffer->can_be_null)
                    return -1;
            }
            if (anchor == 1 && at > 0 && charAt(at - 1) != '\n')
                continue;
            int r = tryAt(at);
            if (r >= 0)
                return at;
            // Unlike -1, which moves on to the next position, -2 ends the whole search and is
            // handed to the caller.
            if (r == -2)
                return -2;
        }
        return -1;
    }

    // A negative range walks down and includes both ends: pos 5 with range -3 tries 5, 4, 3 and 2,
    // so the result is the highest matching start.
    for (int at = pos; at >= pos + range; at--) {
        if (at > mstop)
            continue;
        if (fastmap) {
            if (at < total ? !fastmap[tr[charAt(at)]] : !buffer->can_be_null)
                continue;
        }
        if (anchor == 1 && at > 0 && charAt(at - 1) != '\n')
            continue;
        int r = tryAt(at);
        if (r >= 0)
            return at;
        if (r == -2)
            return -2;
    }
    return -1;
}

extern "C" int znre_search_pattern(struct re_pattern_buffer *buffer, const char *string, int size,
                                   int pos, int range, struct znre_registers *registers) {
    return znre_search_pattern_2(buffer, string, size, nullptr, 0, pos, range, registers, size);
}
