/*
 * Tests for sprite drawing, frame animation and the truncation that turns float positions into
 * pixels. The SpriteDraw fixture opens one window for the whole suite and clears the screen before
 * each test, so black at a pixel means nothing was drawn there. Each drawing test builds a sheet
 * of solid-coloured cells, draws, and reads single screen pixels back. The animation tests set the
 * frame clock through set_last_frame_time before each update call. The truncation table pins the
 * clamping bounds.
 */
#include "graphics.h"
#include "sprite.h"
#include "support.h"
#include "time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <memory>
#include <ostream>

namespace {


// SDL_Rect holds 16-bit fields, so the areas given here must stay within those ranges; every sheet
// in this file does.
void fill(SDL_Surface* surface, int x, int y, int w, int h, Colour colour) {
    SDL_Rect area = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w),
                     static_cast<Uint16>(h)};
    SDL_FillRect(surface, &area, SDL_MapRGB(surface->format, colour.r, colour.g, colour.b));
}

// The frame clock reports this many milliseconds for the last frame.
void set_last_frame_time(uint32_t milliseconds) {
    // The clock is set to 5000 and then to 5000 plus the wanted span, so the last frame lasts
    // exactly that long; 350 gives 5000 then 5350.
    time_manager_advance(5000);
    time_manager_advance(5000 + milliseconds);
}

class SpriteDraw : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test_open_window(); }
    static void TearDownTestSuite() { test_close_window(); }
    void SetUp() override { graphics_manager_clear_screen(); }

    // A sprite of the given cell size on a test-made sheet, showing frame 0.
    Sprite* make_sprite(int columns, int rows, int cell_width, int cell_height, int rotatable) {
        // reset frees any sheet left from an earlier make_sprite call in the same test before
        // taking the new one.
        sheet.reset(graphics_manager_create_surface(columns * cell_width, rows * cell_height));
        // The animation runs through rows 0 to rows-1 at 1000 ms each, and its current frame picks
        // the sheet row that gets drawn.
        animation = {0, rows - 1, 0, 1000, 0};
        // The sprite points into fixture members, so the sheet and the animation must outlive any
        // drawing. No animation list is given.
        sprite = {sheet.get(), cell_width, cell_height, rotatable, nullptr, &animation};
        return &sprite;
    }

    SurfaceHolder sheet{nullptr, SDL_FreeSurface};
    SpriteAnimation animation{};
    Sprite sprite{};
};

// Every cell of a 72 by 2 sheet of 4 by 4 cells has its own colour.
Colour cell_colour(int column, int row) { return {1 + 3 * column, 10 + 100 * row, 30}; }

struct ColumnCase {
    float angle;
    int rotatable;
    int row;
    int expected_column;  // -1: nothing is drawn
};

TEST_F(SpriteDraw, AngleSelectsTheColumnAndFrameTheRow) {
    make_sprite(72, 2, 4, 4, 1);
    for (int row = 0; row < 2; row++)
        for (int column = 0; column < 72; column++)
            fill(sheet.get(), column * 4, row * 4, 4, 4, cell_colour(column, row));
    // With 72 columns each covers 5 degrees: 4.9 gives column 0, 5.0 gives 1, 359.9 gives 71, and
    // 187.5 gives 37 (37.5 truncated). Angles from 360 up, or at -5 and below, fall outside the
    // sheet and draw nothing. NaN lands on column 0. A non-rotatable sprite always uses column 0.
    const ColumnCase cases[] = {
        {0.0f, 1, 0, 0},      {4.9f, 1, 0, 0},      {5.0f, 1, 0, 1},   {359.9f, 1, 0, 71},
        {360.0f, 1, 0, -1},   {719.0f, 1, 0, -1},   {-4.9f, 1, 0, 0},  {-7.0f, 1, 0, -1},
        {1e30f, 1, 0, -1},    {NAN, 1, 0, 0},       {359.9f, 0, 0, 0}, {187.5f, 0, 0, 0},
        {187.5f, 1, 1, 37},   {0.0f, 1, 1, 0},
    };
    for (const auto& c : cases) {
        graphics_manager_clear_screen();
        sprite.rotatable = c.rotatable;
        animation.current_frame = c.row;
        sprite_draw(&sprite, 100, 100, c.angle);
        const Colour expected =
            c.expected_column < 0 ? black : cell_colour(c.expected_column, c.row);
        EXPECT_EQ(screen_colour(100, 100), expected)
            << "angle " << c.angle << ", rotatable " << c.rotatable << ", row " << c.row;
    }
}

struct PixelCase {
    int x, y;
    Colour expected;
};

TEST_F(SpriteDraw, CellIsCentredOnThePoint) {
    const Colour cell{250, 40, 40};
    make_sprite(2, 1, 60, 60, 1);
    fill(sheet.get(), 0, 0, 60, 60, cell);
    fill(sheet.get(), 60, 0, 60, 60, {40, 250, 40});
    sprite_draw(&sprite, 400, 300, 0);
    // A 60-pixel cell centred on 400,300 spans 370 to 429 across and 270 to 329 down. The green
    // second cell must never show at angle 0.
    const PixelCase cases[] = {
        {370, 300, cell}, {429, 300, cell}, {369, 300, black}, {430, 300, black},
        {400, 270, cell}, {400, 329, cell}, {400, 269, black}, {400, 330, black},
        {370, 270, cell}, {429, 329, cell},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen_colour(c.x, c.y), c.expected) << "pixel " << c.x << ", " << c.y;
}

TEST_F(SpriteDraw, FractionalPointIsTruncatedTowardZero) {
    const Colour cell{250, 40, 40};
    make_sprite(1, 1, 10, 10, 0);
    fill(sheet.get(), 0, 0, 10, 10, cell);
    sprite_draw(&sprite, 100.9f, 50.9f, 0);
    // 100.9 and 50.9 truncate to 100 and 50, and half of 10 is taken off, so the cell covers 95 to
    // 104 and 45 to 54.
    const PixelCase cases[] = {
        {95, 45, cell}, {104, 54, cell}, {94, 45, black}, {105, 45, black}, {95, 44, black},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen_colour(c.x, c.y), c.expected) << "pixel " << c.x << ", " << c.y;
}

TEST_F(SpriteDraw, PartlyOffScreenIsClippedNotShifted) {
    const Colour left{250, 40, 40};
    const Colour right{40, 40, 250};
    make_sprite(1, 1, 60, 60, 0);
    fill(sheet.get(), 0, 0, 30, 60, left);
    fill(sheet.get(), 30, 0, 30, 60, right);
    // Columns -20 to 39 of the screen: cell column 30 lands on screen column 10.
    sprite_draw(&sprite, 10, 300, 0);
    // Clipping must not move the cell. Its left 20 columns fall off the screen, yet the
    // red-to-blue boundary still lands on column 10.
    const PixelCase cases[] = {
        {0, 300, left}, {9, 300, left}, {10, 300, right}, {39, 300, right}, {40, 300, black},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen_colour(c.x, c.y), c.expected) << "pixel " << c.x << ", " << c.y;
}

TEST_F(SpriteDraw, FarOffScreenDrawsNothing) {
    make_sprite(1, 1, 10, 10, 0);
    fill(sheet.get(), 0, 0, 10, 10, {250, 250, 250});
    // A point past 16 bits must not wrap around onto the screen.
    const float points[][2] = {{65536.0f + 100, 100}, {100, 65536.0f + 100}, {-65536.0f + 100, 100},
                               {1e30f, 100}, {-1e30f, -1e30f}};
    for (const auto& point : points) {
        graphics_manager_clear_screen();
        sprite_draw(&sprite, point[0], point[1], 0);
        EXPECT_EQ(screen_colour(100, 100), black) << point[0] << ", " << point[1];
    }
}

TEST_F(SpriteDraw, SpriteWithoutSheetDrawsNothing) {
    make_sprite(1, 1, 10, 10, 0);
    sprite.surface = nullptr;
    sprite_draw(&sprite, 100, 100, 0);
    EXPECT_EQ(screen_colour(100, 100), black);
}

struct AnimationCase {
    const char* name;
    SpriteAnimation before;
    uint32_t frame_time;
    int expected_frame;
    int expected_time;
};

TEST(SpriteAnimation, UpdateTable) {
    // A long frame still advances only one frame and resets the time to 0: 350 ms at 100 per frame
    // goes from frame 0 to 1, not 3. A single-frame animation wraps onto itself once 999 + 1
    // reaches its 1000 ms.
    const AnimationCase cases[] = {
        {"last frame wraps to the first", {0, 2, 2, 100, 95}, 10, 0, 0},
        {"a long frame moves one frame only", {0, 2, 0, 100, 95}, 350, 1, 0},
        {"time accumulates below the play time", {0, 2, 0, 100, 10}, 20, 0, 30},
        {"reaching the play time exactly moves on", {0, 2, 1, 100, 0}, 100, 2, 0},
        {"a single-frame animation stays", {0, 0, 0, 1000, 0}, 999, 0, 999},
        {"a single-frame animation restarts its time", {0, 0, 0, 1000, 999}, 1, 0, 0},
        {"wraps to a first frame other than 0", {3, 5, 5, 50, 0}, 60, 3, 0},
        {"a frame time of 0 changes nothing", {0, 2, 1, 100, 40}, 0, 1, 40},
        {"a huge frame time does not overflow", {0, 2, 1, 100, 40}, UINT32_MAX, 2, 0},
    };
    for (const auto& c : cases) {
        SpriteAnimation animation = c.before;
        set_last_frame_time(c.frame_time);
        sprite_animation_update(&animation);
        EXPECT_EQ(animation.current_frame, c.expected_frame) << c.name;
        EXPECT_EQ(animation.current_frame_time, c.expected_time) << c.name;
        // The update may change only current_frame and current_frame_time; the bounds and the play
        // time must survive every case.
        EXPECT_EQ(animation.first_frame, c.before.first_frame) << c.name;
        EXPECT_EQ(animation.last_frame, c.before.last_frame) << c.name;
        EXPECT_EQ(animation.frame_play_time, c.before.frame_play_time) << c.name;
    }
}

TEST(SpriteAnimation, SpriteUpdateAdvancesTheCurrentAnimation) {
    SpriteAnimation shown = {0, 1, 0, 100, 0};
    SpriteAnimation other = {0, 1, 0, 100, 0};
    // Both animations start alike, so only the one marked current moving shows that sprite_update
    // ignores the rest of the list.
    SpriteAnimation* animations[] = {&other, &shown};
    Sprite sprite{nullptr, 4, 4, 0, animations, &shown};
    set_last_frame_time(100);
    sprite_update(&sprite);
    EXPECT_EQ(shown.current_frame, 1);
    EXPECT_EQ(other.current_frame, 0);
}

TEST(SpriteAnimation, NewStartsOnTheFirstFrame) {
    SpriteAnimation* animation = sprite_animation_new(2, 4, 250);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->first_frame, 2);
    EXPECT_EQ(animation->last_frame, 4);
    EXPECT_EQ(animation->current_frame, 2);
    EXPECT_EQ(animation->frame_play_time, 250);
    EXPECT_EQ(animation->current_frame_time, 0);
    sprite_animation_free(animation);
    // Freeing a null animation must be accepted.
    sprite_animation_free(nullptr);
    Sprite* sprite = sprite_new();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->surface, nullptr);
    EXPECT_EQ(sprite->width, 0);
    EXPECT_EQ(sprite->rotatable, 0);
    EXPECT_EQ(sprite->animations, nullptr);
    EXPECT_EQ(sprite->current_animation, nullptr);
    sprite_free(sprite);
}

struct TruncateCase {
    double value;
    int expected;
};

TEST(SpriteTruncate, TowardZeroSaturatingTable) {
    // The bound is 2^30, well past 16 bits. 32767.9 and -32768.9 keep their truncated values
    // unclamped, far + 0.5 truncates to far itself, and anything larger saturates to plus or minus
    // far.
    constexpr int far = 1 << 30;
    const TruncateCase cases[] = {
        {0.0, 0},         {4.9, 4},          {-4.9, -4},          {-0.5, 0},
        {32767.9, 32767}, {-32768.9, -32768}, {far - 0.5, far - 1}, {far + 0.5, far},
        {1e30, far},      {-1e30, -far},     {INFINITY, far},     {-INFINITY, -far},
        {NAN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(sprite_truncate(c.value), c.expected) << c.value;
}

}  // namespace
