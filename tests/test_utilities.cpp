/*
 * Checks rectangle overlap, angle wrapping, bounded random integers and the time manager's frame
 * time, each against a table or a seeded run.
 */
#include "client.h"
#include "time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace {

// Narrows to SDL_Rect's 16-bit fields; the cases keep x and y within Sint16 and w and h within
// Uint16.
SDL_Rect rect(int x, int y, int w, int h) {
    return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w),
                    static_cast<Uint16>(h)};
}

struct OverlapCase {
    const char* name;
    SDL_Rect a;
    SDL_Rect b;
    int expected;
};

// Touching edges or corners count as no overlap, while an empty rectangle strictly inside does
// collide. Each case runs in both orders, so the result must not depend on which rectangle comes
// first. In the 16-bit case 32000 + 65535 does not fit 16 bits, so the edges must be summed in a
// wider type for the overlap to show.
TEST(CheckCollision, OverlapTable) {
    const OverlapCase cases[] = {
        {"side by side, touching", rect(0, 0, 10, 10), rect(10, 0, 10, 10), 0},
        {"one pixel overlap", rect(0, 0, 10, 10), rect(9, 0, 10, 10), 1},
        {"touching at a corner", rect(0, 0, 10, 10), rect(10, 10, 10, 10), 0},
        {"above, touching", rect(0, 0, 10, 10), rect(0, 10, 10, 10), 0},
        {"inside", rect(0, 0, 10, 10), rect(2, 2, 3, 3), 1},
        {"empty rect strictly inside", rect(5, 5, 0, 0), rect(0, 0, 10, 10), 1},
        {"empty rect on the left edge", rect(0, 5, 0, 0), rect(0, 0, 10, 10), 0},
        {"empty rect on the bottom edge", rect(5, 10, 0, 0), rect(0, 0, 10, 10), 0},
        {"sums past 16 bits do not wrap", rect(32000, 32000, 65535, 65535), rect(-32768, -32768, 65535, 65535), 1},
        {"far apart", rect(-100, -100, 5, 5), rect(100, 100, 5, 5), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_collision(&c.a, &c.b), c.expected) << c.name;
        EXPECT_EQ(check_collision(&c.b, &c.a), c.expected) << c.name << " (swapped)";
    }
}

struct AngleCase {
    float angle;
    float value;
    float expected;
};

// Wraps only once: 300 + 500 = 800 becomes 440, not 80, and -400 becomes -40. A sum of exactly 360
// stays 360, while one below 0 gains 360. NaN passes through.
TEST(AddToAngle, WrapsOnceTable) {
    const AngleCase cases[] = {
        {350, 20, 10}, {10, -90, 280}, {270, 90, 360}, {0, 0, 0},
        {300, 500, 440}, {-300, -100, -40}, {359.5f, 0.5f, 360}, {0, -0.25f, 359.75f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(add_to_angle(c.angle, c.value), c.expected) << c.angle << " + " << c.value;
    EXPECT_TRUE(std::isnan(add_to_angle(NAN, 10)));
}

TEST(RandomNumber, StaysWithinItsBoundsAndReachesThem) {
    // A fixed seed makes the run repeatable; 20000 draws are enough for all 360 values of 0..359
    // to appear, which shows that both ends are reachable.
    srand(7);
    std::set<int> seen;
    for (int i = 0; i < 20000; i++) {
        int value = random_number(0, 359);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 359);
        seen.insert(value);
        ASSERT_EQ(random_number(5, 5), 5);
        int near = random_number(-25, 25);
        ASSERT_GE(near, -25);
        ASSERT_LE(near, 25);
    }
    EXPECT_EQ(seen.size(), 360u);
}

// Frame time is the unsigned 32-bit difference between the last two times: from 0xfffffff0 to 0x10
// it is 0x20 across the wrap, and repeating a time gives 0.
TEST(TimeManager, FrameTimeIsTheDifferenceEvenAcrossAWrap) {
    time_manager_advance(1000);
    time_manager_advance(1016);
    EXPECT_EQ(time_manager_get_last_frame_time(), 16u);
    EXPECT_EQ(time_manager_get_current_time(), 1016u);
    time_manager_advance(0xfffffff0u);
    time_manager_advance(0x00000010u);
    EXPECT_EQ(time_manager_get_last_frame_time(), 0x20u);
    time_manager_advance(0x10u);
    EXPECT_EQ(time_manager_get_last_frame_time(), 0u);
}

}  // namespace
