#pragma once

// The checks of the small Wine test programs: one line per check, and a count of the failed
// ones for the exit status.

#include <cstdio>

inline int failures = 0;

inline void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok)
        ++failures;
}
