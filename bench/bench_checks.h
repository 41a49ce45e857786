// What every benchmark program here shares: its clock and median, the abort
// on a failed check, and the key cache in its build directory.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "key_cache.h"

namespace tarsel::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A benchmark whose result is wrong measures nothing: say what and stop.
[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "\nBENCHMARK CHECK FAILED: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

#ifdef TARSEL_BENCH_KEY_DIR
// The keys of the benchmark program, cached in its build directory.
inline KeyCache& cache() {
    static KeyCache c(TARSEL_BENCH_KEY_DIR);
    return c;
}
#endif

}  // namespace tarsel::bench
