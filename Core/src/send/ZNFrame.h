// Argument frames: a 16-byte header (word 0: the argument area; word 1:
// the result area of outgoing calls) followed by the argument area, in
// storage of the call's own, on the stack when it is small.
#pragma once

#include <stddef.h>
#include <string.h>

#include <memory>

class ZNFrame {
  public:
    // A zeroed frame whose argument area has `areaSize` bytes, followed by
    // a result area of `resultSize` bytes (none when 0).
    ZNFrame(size_t areaSize, size_t resultSize) {
        areaSize = roundUp(areaSize);
        size_t total = kHeader + areaSize + roundUp(resultSize);
        char *base =
            total <= sizeof inline_ ? inline_ : (heap_.reset(new char[total]), heap_.get());
        memset(base, 0, total);
        base_ = base;
        header()[0] = base + kHeader;
        header()[1] = resultSize ? base + kHeader + areaSize : nullptr;
    }
    ZNFrame(const ZNFrame &) = delete;
    ZNFrame &operator=(const ZNFrame &) = delete;

    void *frame() { return base_; }
    char *area() { return static_cast<char *>(header()[0]); }
    void *result() { return header()[1]; }

    static size_t roundUp(size_t n) { return (n + 15) & ~(size_t)15; }

  private:
    static constexpr size_t kHeader = 16;
    void **header() { return reinterpret_cast<void **>(base_); }

    alignas(16) char inline_[320];
    std::unique_ptr<char[]> heap_;
    char *base_;
};
