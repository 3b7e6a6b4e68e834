/*
 * Counts durations into 20800 buckets of growing width and reports percentiles from the running
 * counts. histogram_bucket maps microseconds to an index, and histogram_bucket_top maps an index
 * back to the upper edge of its range. The counts are allocated lazily, because add and merge call
 * histogram_clear on an empty vector. A percentile walks the buckets until the running count
 * reaches the rank, then reports that bucket's top, capped at the exact maximum.
 */
#include "histogram.h"

#include <cmath>

namespace {

constexpr int64_t fine_end = 1000;
constexpr int64_t medium_end = 100000;
constexpr int64_t coarse_end = 10000000;
constexpr int64_t medium_width = 10;
constexpr int64_t coarse_width = 1000;
// Index ranges: 0..999 fine, 1000..10899 medium (99000 / 10 = 9900 buckets), 10900..20799 coarse
// (9900000 / 1000 = 9900 buckets), so bucket_count is 20800.
constexpr size_t medium_first = fine_end;
constexpr size_t coarse_first = medium_first + (medium_end - fine_end) / medium_width;
constexpr size_t bucket_count = coarse_first + (coarse_end - medium_end) / coarse_width;

// For example, 1234 us maps to 1000 + 234 / 10 = 1023, and 10 s or more falls into 20799.
size_t histogram_bucket(int64_t microseconds) {
    if (microseconds < 0) return 0;
    if (microseconds < fine_end) return static_cast<size_t>(microseconds);
    if (microseconds < medium_end)
        return medium_first + static_cast<size_t>((microseconds - fine_end) / medium_width);
    if (microseconds < coarse_end)
        return coarse_first + static_cast<size_t>((microseconds - medium_end) / coarse_width);
    return bucket_count - 1;
}

// The top of a bucket's range, so that a percentile never understates.
int64_t histogram_bucket_top(size_t bucket) {
    // For example, bucket 1023 gives 1000 + 24 * 10 = 1240, the end of its range; a fine bucket
    // returns its exact value.
    if (bucket < medium_first) return static_cast<int64_t>(bucket);
    if (bucket < coarse_first)
        return fine_end + static_cast<int64_t>(bucket - medium_first + 1) * medium_width;
    return medium_end + static_cast<int64_t>(bucket - coarse_first + 1) * coarse_width;
}

}  // namespace

void histogram_clear(Histogram* histogram) {
    histogram->counts.assign(bucket_count, 0);
    histogram->samples = 0;
    histogram->max = 0;
}

void histogram_add(Histogram* histogram, int64_t microseconds) {
    // A zero-initialized Histogram gets its buckets here on first use.
    if (histogram->counts.empty()) histogram_clear(histogram);
    if (microseconds < 0) microseconds = 0;
    histogram->counts[histogram_bucket(microseconds)]++;
    histogram->samples++;
    if (microseconds > histogram->max) histogram->max = microseconds;
}

void histogram_merge(Histogram* into, const Histogram* from) {
    if (into->counts.empty()) histogram_clear(into);
    if (from->counts.empty()) return;
    for (size_t bucket = 0; bucket < bucket_count; bucket++)
        into->counts[bucket] += from->counts[bucket];
    into->samples += from->samples;
    if (from->max > into->max) into->max = from->max;
}

double histogram_percentile_ms(const Histogram* histogram, double fraction) {
    if (histogram->samples == 0) return 0.0;
    // For example, a fraction of 0.99 over 150 samples gives rank ceil(148.5) = 149.
    auto rank =
        static_cast<uint64_t>(std::ceil(fraction * static_cast<double>(histogram->samples)));
    // A fraction of 0 would give rank 0; raising it to 1 reports the smallest sample's bucket.
    if (rank < 1) rank = 1;
    uint64_t seen = 0;
    for (size_t bucket = 0; bucket < bucket_count; bucket++) {
        seen += histogram->counts[bucket];
        if (seen < rank) continue;
        // A bucket is never reported above the largest sample it holds; the
        // last one holds everything longer, up to the maximum.
        const int64_t top = histogram_bucket_top(bucket);
        if (bucket == bucket_count - 1 || top > histogram->max) return histogram_max_ms(histogram);
        return static_cast<double>(top) / 1000.0;
    }
    // Reached only when the rank exceeds the sample count, as a fraction above 1 does.
    return histogram_max_ms(histogram);
}

double histogram_max_ms(const Histogram* histogram) {
    return static_cast<double>(histogram->max) / 1000.0;
}
