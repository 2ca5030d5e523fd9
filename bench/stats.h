#pragma once

// The benchmark's one set of statistics and its clock.

#include <algorithm>
#include <cmath>
#include <vector>

#include <time.h>

// CLOCK_MONOTONIC in ns: the clock every figure is taken on, in every process.
inline long long nowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// The middle value; of an even count, the mean of the middle two. NaN when empty.
inline double median(std::vector<double> v) {
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Nearest rank: the smallest value with at least q of them at or below it. NaN when empty.
inline double quantile(std::vector<double> v, double q) {
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(q * double(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// The largest |value|. NaN when empty.
inline double maxAbs(const std::vector<double>& v) {
    double m = NAN;
    for (double x : v)
        m = std::isnan(m) ? std::abs(x) : std::max(m, std::abs(x));
    return m;
}
