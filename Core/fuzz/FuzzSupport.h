// What every fuzz target shares: the started core, the input as text,
// an autorelease pool per input and a scratch folder.
#pragma once

#import <Foundation/Foundation.h>

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace kelfuzz {

// Starts the core once, with the platform log discarded (bad input warns
// thousands of times a second); KEL_FUZZ_LOG set keeps the log.
void start();

// A folder inside the build tree for the files a target writes.
const std::string &scratch();

// One input: its text up to the first NUL byte, and what follows that
// byte as a second text (empty without one), inside a pool of its own.
class Input {
  public:
    Input(const uint8_t *data, size_t size);
    ~Input();
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    const char *text() const { return bytes_.c_str(); }
    const char *second() const;
    const std::string &bytes() const { return bytes_; }

  private:
    std::string bytes_;
    NSAutoreleasePool *pool_;
};

} // namespace kelfuzz
