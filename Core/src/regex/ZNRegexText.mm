// Strings as UTF-8 bytes for the regular-expression engine, with the
// tables between byte offsets and string indexes.
#include "regex/ZNRegexText.h"

#include <KelCore/ZNRegexCategories.h>

#include <limits.h>

namespace {

bool isHigh(uint32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLow(uint32_t c) { return c >= 0xDC00 && c < 0xE000; }

void appendUtf8(std::string &out, uint32_t c) {
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += (char)(0xE0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xF0 | (c >> 18));
        out += (char)(0x80 | ((c >> 12) & 0x3F));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}

[[noreturn]] void tooLong(unsigned long bytes) {
    [NSException raise:ZNRegexException
                format:@"a text of %lu bytes is too long for regular expressions", bytes];
    __builtin_unreachable();
}

// Writes the bytes of `units` and, when the tables are given, fills them.
void encodeUnits(const std::vector<unichar> &units, std::string *bytes,
                 std::vector<uint32_t> *unitOfByte, std::vector<uint32_t> *byteOfUnit) {
    NSUInteger length = units.size();
    bytes->reserve(length + length / 2);
    if (byteOfUnit) {
        byteOfUnit->resize(length + 1);
        unitOfByte->reserve(length + length / 2 + 1);
    }
    for (NSUInteger i = 0; i < length;) {
        uint32_t c = units[i];
        NSUInteger count = 1;
        if (isHigh(c) && i + 1 < length && isLow(units[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            count = 2;
        }
        size_t start = bytes->size();
        appendUtf8(*bytes, c);
        if (bytes->size() > INT_MAX)
            tooLong(bytes->size());
        if (byteOfUnit) {
            for (NSUInteger k = 0; k < count; k++)
                (*byteOfUnit)[i + k] = (uint32_t)start;
            unitOfByte->resize(bytes->size(), (uint32_t)i);
        }
        i += count;
    }
    if (byteOfUnit) {
        (*byteOfUnit)[length] = (uint32_t)bytes->size();
        unitOfByte->push_back((uint32_t)length);
    }
}

std::vector<unichar> unitsOf(NSString *string) {
    NSUInteger length = [string length];
    if (length > INT_MAX)
        tooLong(length);
    std::vector<unichar> units(length);
    if (length)
        [string getCharacters:units.data() range:NSMakeRange(0, length)];
    return units;
}

} // namespace

ZNRegexText::ZNRegexText(NSString *string) : string_(string) {
    std::vector<unichar> units = unitsOf(string);
    length_ = units.size();
    for (unichar u : units)
        if (u >= 0x80) {
            ascii_ = false;
            break;
        }
    if (ascii_) {
        bytes_.assign(units.begin(), units.end());
        return;
    }
    encodeUnits(units, &bytes_, &unitOfByte_, &byteOfUnit_);
}

void ZNRegexText::encode(NSString *string, std::string *bytes) {
    encodeUnits(unitsOf(string), bytes, nullptr, nullptr);
}

int ZNRegexText::byteAtOrBefore(NSUInteger unit) const {
    return ascii_ ? (int)unit : (int)byteOfUnit_[unit];
}

int ZNRegexText::byteAtOrAfter(NSUInteger unit) const {
    if (ascii_)
        return (int)unit;
    if (unit > 0 && unit < length_ && byteOfUnit_[unit] == byteOfUnit_[unit - 1])
        return (int)byteOfUnit_[unit + 1]; // inside a surrogate pair
    return (int)byteOfUnit_[unit];
}

int ZNRegexText::charStart(int b) const {
    if (ascii_ || b >= size())
        return b;
    return (int)byteOfUnit_[unitOfByte_[b]];
}

int ZNRegexText::charEnd(int b) const {
    if (ascii_ || b >= size() || charStart(b) == b)
        return b;
    NSUInteger next = unitOfByte_[b] + 1;
    if (next < length_ && byteOfUnit_[next] == byteOfUnit_[next - 1])
        next++;
    return (int)byteOfUnit_[next];
}

NSRange ZNRegexText::unitRange(int from, int to) const {
    NSUInteger start = unitAt(charStart(from));
    return NSMakeRange(start, unitAt(charEnd(to)) - start);
}
