// gcc's coverage callback for libFuzzer: each caller's address counts in
// one of libFuzzer's extra counters (collisions merely blur coverage).

#include <stdint.h>

namespace {
const unsigned kCounterBits = 16;
const uintptr_t kCounterMask = (uintptr_t(1) << kCounterBits) - 1;
} // namespace

// libFuzzer reads every counter of this section after each input.
__attribute__((section("__libfuzzer_extra_counters"), used))
uint8_t KelFuzz_Counters[uintptr_t(1) << kCounterBits];

extern "C" __attribute__((visibility("default"), no_sanitize("address", "undefined"))) void
__sanitizer_cov_trace_pc(void) {
    uintptr_t pc = (uintptr_t)__builtin_return_address(0);
    KelFuzz_Counters[(pc ^ (pc >> kCounterBits)) & kCounterMask]++;
}

// gcc also reports comparisons of floating-point values, which libFuzzer
// has no callbacks for: they give no guidance.
extern "C" __attribute__((visibility("default"))) void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" __attribute__((visibility("default"))) void __sanitizer_cov_trace_cmpd(double, double) {}
