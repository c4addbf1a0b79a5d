// Text placed so that its terminating NUL is the last readable byte: the
// next page is inaccessible, so any read past the NUL faults.
#pragma once

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

class GuardedText {
  public:
    explicit GuardedText(const std::string &text) {
        page_ = (size_t)sysconf(_SC_PAGESIZE);
        size_t need = text.size() + 1;
        pages_ = (need + page_ - 1) / page_ + 1;
        base_ = static_cast<char *>(mmap(nullptr, pages_ * page_, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base_ + (pages_ - 1) * page_, page_, PROT_NONE);
        text_ = base_ + (pages_ - 1) * page_ - need;
        memcpy(text_, text.c_str(), need);
    }
    ~GuardedText() { munmap(base_, pages_ * page_); }
    GuardedText(const GuardedText &) = delete;
    GuardedText &operator=(const GuardedText &) = delete;

    char *get() const { return text_; }
    const char *end() const { return text_ + strlen(text_); }

  private:
    size_t page_;
    size_t pages_;
    char *base_;
    char *text_;
};
