// A string as the regular-expression engine sees it: its UTF-8 bytes, and
// the way between byte offsets and the string's own indexes (UTF-16 code
// units).  A surrogate pair is one character; a lone surrogate is written
// as its three-byte form, so every string has bytes.
#pragma once

#import <Foundation/Foundation.h>

#include <stdint.h>

#include <string>
#include <vector>

class ZNRegexText {
  public:
    // Raises ZNRegexException when the bytes exceed what the engine can index.
    explicit ZNRegexText(NSString *string);

    // The bytes of any string, without the index tables.
    static void encode(NSString *string, std::string *bytes);

    NSString *string() const { return string_; }
    const char *bytes() const { return bytes_.data(); }
    int size() const { return (int)bytes_.size(); }
    NSUInteger length() const { return length_; }

    // The byte where the character holding index `unit` begins, and the
    // byte where the character ending before index `unit` ends (both move
    // outward from inside a surrogate pair).
    int byteAtOrBefore(NSUInteger unit) const;
    int byteAtOrAfter(NSUInteger unit) const;
    // The edges of the character holding byte `b`.
    int charStart(int b) const;
    int charEnd(int b) const;
    // The byte after the character that begins at `b`.
    int nextChar(int b) const { return charEnd(b + 1 > size() ? size() : b + 1); }
    // The index of a byte that begins a character (or ends the text).
    NSUInteger unitAt(int b) const { return ascii_ ? (NSUInteger)b : unitOfByte_[b]; }
    // A byte span moved outward to whole characters, as indexes.
    NSRange unitRange(int from, int to) const;

  private:
    NSString *string_;
    NSUInteger length_;
    bool ascii_ = true;
    std::string bytes_;
    std::vector<uint32_t> unitOfByte_; // the first index of the byte's character
    std::vector<uint32_t> byteOfUnit_; // the first byte of the index's character
};
