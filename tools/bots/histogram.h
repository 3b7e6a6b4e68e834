// Durations in microseconds, counted in buckets: 1 us wide below 1 ms, 10 us
// below 100 ms, 1 ms below 10 s; longer ones count in the last bucket. The
// maximum is kept exactly.
#pragma once

#include <cstdint>
#include <vector>

struct Histogram {
    std::vector<uint64_t> counts;
    uint64_t samples;
    int64_t max;
};

// Empties the histogram, giving it its buckets on first use.
void histogram_clear(Histogram* histogram);
// A negative duration counts as 0.
void histogram_add(Histogram* histogram, int64_t microseconds);
void histogram_merge(Histogram* into, const Histogram* from);
// The duration, in milliseconds, that the given fraction (0 to 1) of the
// samples do not exceed, to the width of a bucket; 0 without samples.
double histogram_percentile_ms(const Histogram* histogram, double fraction);
double histogram_max_ms(const Histogram* histogram);
