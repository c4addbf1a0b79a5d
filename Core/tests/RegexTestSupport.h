// Test support: compiled patterns and printed match results.
//
// GoogleTest includes the C library's <regex.h>, whose struct takes the
// name re_pattern_buffer; in the tests the engine's struct is seen under
// another tag (its functions have C linkage, so the calls are the same).
#pragma once

#include <gtest/gtest.h>

#define re_pattern_buffer znre_test_pattern_buffer
#include <KelCore/ZNRegex.h>

#include <stdlib.h>
#include <string.h>

#include <string>

// A pattern compiled under some syntax bits, with or without a fastmap.
class Compiled {
  public:
    Compiled(const std::string &pattern, int syntax = 0, bool withFastmap = false,
             const unsigned char *translate = nullptr) {
        memset(&buffer_, 0, sizeof buffer_);
        if (withFastmap)
            buffer_.fastmap = fastmap_;
        buffer_.translate = const_cast<unsigned char *>(translate);
        int previous = znre_set_syntax(syntax);
        error_ = znre_compile_pattern(pattern.data(), (int)pattern.size(), &buffer_);
        znre_set_syntax(previous);
    }
    ~Compiled() { free(buffer_.buffer); }
    Compiled(const Compiled &) = delete;
    Compiled &operator=(const Compiled &) = delete;

    re_pattern_buffer *get() { return &buffer_; }
    std::string error() const { return error_ ? error_ : ""; }
    bool ok() const { return !error_; }

  private:
    re_pattern_buffer buffer_;
    char fastmap_[256];
    const char *error_ = nullptr;
};

// "pos+length" and each register that took part as " \n=start-end"; the
// engine's -1 and -2 as they are.
inline std::string describe(int position, const znre_registers &regs) {
    if (position < 0)
        return std::to_string(position);
    std::string s = std::to_string(position) + "+" + std::to_string(regs.end[0] - regs.start[0]);
    for (int r = 1; r < ZNRE_NREGS; r++)
        if (regs.start[r] >= 0 || regs.end[r] >= 0)
            s += " \\" + std::to_string(r) + "=" + std::to_string(regs.start[r]) + "-" +
                 std::to_string(regs.end[r]);
    return s;
}

// The first match searching forward over the whole text, described.
inline std::string searchAll(re_pattern_buffer *b, const std::string &text) {
    znre_registers regs;
    int size = (int)text.size();
    int at = znre_search_pattern(b, text.data(), size, 0, size, &regs);
    return describe(at, regs);
}

// The pattern's first match in the text (or its compile error as "E:text").
inline std::string find(const std::string &pattern, const std::string &text, int syntax = 0,
                        bool withFastmap = false) {
    Compiled c(pattern, syntax, withFastmap);
    if (!c.ok())
        return "E:" + c.error();
    return searchAll(c.get(), text);
}
