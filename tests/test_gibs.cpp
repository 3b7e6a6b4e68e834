/*
 * Tests the client's gibs, the small objects a player's kill throws onto the map. A gib flies a
 * step of frame time / 10 times its speed per update and slows each frame. Once it settles it is
 * stamped onto the map surface and leaves the gib list. The fixture gives every test gib a plain
 * green 16 by 16 sheet, so stamps show as green on the black map. The frame time comes from two
 * time_manager_advance calls, and a map must be loaded for gibs to move.
 */
#include "client.h"
#include "console.h"
#include "game-object.h"
#include "graphics.h"
#include "list.h"
#include "map.h"
#include "sprite.h"
#include "support.h"
#include "time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr Colour green{30, 250, 30};
constexpr Colour blood{200, 0, 0};

// Two advances with ticks the given milliseconds apart make that gap the last frame time; 10 gives
// ticks 5000 and 5010.
void set_last_frame_time(uint32_t milliseconds) {
    time_manager_advance(5000);
    time_manager_advance(5000 + milliseconds);
}

// Reads the gib list front to back, so tests can compare its order, its members and its emptiness.
std::vector<GameObject*> gibs() {
    std::vector<GameObject*> result;
    for (ListNode* node = client_get_gibs()->first; node; node = node->next)
        result.push_back(static_cast<GameObject*>(node->data));
    return result;
}

// Every test runs on a freshly set-up client with an empty gib list.
class Gibs : public ::testing::Test {
protected:
    void SetUp() override {
        // Video already started makes the set-up's own start a no-op.
        ASSERT_TRUE(test_start_video()) << SDL_GetError();
        // Client set-up comes after video has started, and every test's client is torn down again
        // in TearDown.
        ASSERT_TRUE(client_setup());
        // Sixteen pixels each way matches the width and height a gib sprite gets, so a stamp
        // covers exactly the gib's box.
        sheet.reset(graphics_manager_create_surface(16, 16));
        ASSERT_NE(sheet, nullptr);
        SDL_FillRect(sheet.get(), nullptr, SDL_MapRGB(sheet->format, green.r, green.g, green.b));
    }
    void TearDown() override {
        client_quit();
        // Only removes a map file when load_map wrote one.
        if (!map_name.empty()) test_remove_map(map_name);
    }

    // A fresh 200 by 200 black map whose description has white at the pixels.
    void load_map(const std::vector<std::pair<int, int>>& white = {}) {
        // Rows are indexed row first, so the pair (x, y) lands at rows[y][x].
        std::vector<std::string> rows = test_blank_rows(200, 200);
        for (auto [x, y] : white) rows[y][x] = '#';
        // Removes any earlier file so that tests loading a map once per pass leave only one map
        // behind.
        if (!map_name.empty()) test_remove_map(map_name);
        map_name = test_write_map(rows, 200, 200);
        ASSERT_FALSE(map_name.empty());
        ASSERT_TRUE(client_set_map(map_name.c_str()));
    }

    // A gib with the test's sheet, set on its way.
    GameObject* add_test_gib(float x, float y, float angle, float speed) {
        // add_gib appends, so the new gib is always the list's last node.
        add_gib(x, y);
        GameObject* gib = static_cast<GameObject*>(client_get_gibs()->last->data);
        // Swapping in the green sheet makes this gib's stamp detectable. Position, angle and speed
        // are then overwritten so the test, not add_gib, decides the flight.
        if (gib->sprite) gib->sprite->surface = sheet.get();
        gib->x = x;
        gib->y = y;
        gib->angle = angle;
        gib->speed = speed;
        return gib;
    }

    // Owns the green sheet and frees it with SDL_FreeSurface.
    SurfaceHolder sheet{nullptr, SDL_FreeSurface};
    std::string map_name;
};

TEST_F(Gibs, SpeedShrinksByTheFrameTime) {
    load_map();
    GameObject* gib = add_test_gib(50, 100, 0, 1.0f);
    const struct {
        float speed, x;
    } steps[] = {{0.98f, 51.0f}, {0.9604f, 51.98f}};
    for (const auto& step : steps) {
        set_last_frame_time(10);
        client_update_gibs();
        EXPECT_FLOAT_EQ(gib->speed, step.speed);
        EXPECT_NEAR(gib->x, step.x, 1e-4);
        EXPECT_FLOAT_EQ(gib->y, 100.0f);
    }
    // After two short frames the gib is still the only one in flight.
    EXPECT_EQ(gibs(), std::vector<GameObject*>{gib});
}

struct Flight {
    float x, y, angle, speed;
};

TEST_F(Gibs, LongFrameStampsEveryGibWhereItArrives) {
    const Flight flights[] = {{40, 40, 0, 0.5f}, {100, 100, 90, 0.25f}, {150, 150, 180, 0.75f}};
    const uint32_t frame_times[] = {500, 700};
    // Both frame times are long enough to settle every gib in a single update.
    for (uint32_t frame_time : frame_times) {
        // Each pass gets a fresh black map, so stamps from the previous pass cannot match.
        load_map();
        for (const auto& flight : flights)
            add_test_gib(flight.x, flight.y, flight.angle, flight.speed);
        set_last_frame_time(frame_time);
        client_update_gibs();
        EXPECT_TRUE(gibs().empty()) << frame_time;
        // Each gib first flies its last step, frame time / 10 times its speed,
        // and is stamped there: 16 pixels wide, 8 left of its centre.
        SDL_Surface* picture = client_get_map()->surface;
        for (const auto& flight : flights) {
            // For the gib at 100, 100 with angle 90 and speed 0.25, a 500 ms frame gives a
            // distance of 12.5 and a stamp centred at 100, 112.
            const double distance = frame_time / 10.0 * flight.speed;
            // Converts degrees to radians.
            const double radians = flight.angle * 0.0174532925;
            const int x = static_cast<int>(flight.x + std::cos(radians) * distance);
            const int y = static_cast<int>(flight.y + std::sin(radians) * distance);
            const struct {
                int dx;
                Colour expected;
            } columns[] = {{-9, black}, {-8, green}, {0, green}, {7, green}, {8, black}};
            for (const auto& column : columns)
                EXPECT_EQ(colour_at(picture, x + column.dx, y), column.expected)
                    << frame_time << " ms, gib from " << flight.x << ", " << flight.y
                    << ", pixel " << x + column.dx << ", " << y;
        }
    }
}

TEST_F(Gibs, GibStoppedByAWallKeepsSlowingAndSettlesThere) {
    std::vector<std::pair<int, int>> wall;
    // A full column of wall pixels at x 70, set white in the map description.
    for (int y = 0; y < 200; y++) wall.push_back({70, y});
    load_map(wall);
    // 100 ms frames: the first step of 10 pixels brings its box to column 69,
    // every later step (at least 0.1 pixel until it settles) would reach the
    // wall at column 70.
    GameObject* gib = add_test_gib(52.95f, 100, 0, 1.0f);
    // The gib sticks 10 pixels on; its truncated centre 62 puts the stamp at columns 54 to 69.
    const float stop = 52.95f + 10.0f;
    float last_speed = 1.0f;
    int frames = 0;
    // The frame cap ends the loop if the gib never settles.
    while (!gibs().empty() && frames < 100) {
        set_last_frame_time(100);
        client_update_gibs();
        frames++;
        // The last update removes the gib, so there is nothing left to check against its stop.
        if (gibs().empty()) break;
        // The wall blocks every later step, so x never moves past the stop.
        EXPECT_FLOAT_EQ(gib->x, stop) << "frame " << frames;
        // Speed keeps shrinking while the gib is held against the wall.
        EXPECT_LT(gib->speed, last_speed) << "frame " << frames;
        last_speed = gib->speed;
    }
    EXPECT_TRUE(gibs().empty());
    // Settling takes more than ten frames, because being blocked does not settle the gib at once.
    EXPECT_GT(frames, 10);
    SDL_Surface* picture = client_get_map()->surface;
    const struct {
        int x;
        Colour expected;
    } columns[] = {{53, black}, {54, green}, {69, green}, {70, black}};
    for (const auto& column : columns)
        EXPECT_EQ(colour_at(picture, column.x, 100), column.expected) << "column " << column.x;
}

TEST_F(Gibs, NothingMovesWithoutAMapAndGoesOnWithOne) {
    console_deactivate();
    // Placed at y 500, outside any 200 by 200 map.
    GameObject* gib = add_test_gib(100, 500, 0, 1.0f);
    // A frame of at least 600 ms: had the gib step run, the gib would be gone.
    time_manager_advance(SDL_GetTicks() - 600);
    client_frame();
    client_update_gibs();
    // With no map, the frame and the explicit update both leave the list, position and speed as
    // they were.
    EXPECT_EQ(gibs(), std::vector<GameObject*>{gib});
    EXPECT_FLOAT_EQ(gib->x, 100.0f);
    EXPECT_FLOAT_EQ(gib->y, 500.0f);
    EXPECT_FLOAT_EQ(gib->speed, 1.0f);
    // Not drawn either: without a reference it would sit at its map position.
    EXPECT_EQ(colour_at(graphics_manager_get_video_surface(), 100, 500), black);

    // With a map, the same frame moves it 60 pixels and settles it there.
    load_map();
    // Brings the gib inside the new map so its step has room.
    gib->y = 100;
    time_manager_advance(SDL_GetTicks() - 600);
    // 600 ms at speed 1.0 is a 60 pixel step from x 100 to x 160, and that frame also settles the
    // gib.
    client_frame();
    EXPECT_TRUE(gibs().empty());
    EXPECT_EQ(colour_at(client_get_map()->surface, 160, 100), green);
    EXPECT_EQ(colour_at(client_get_map()->surface, 100, 100), black);
}

TEST_F(Gibs, FrameDrawsGibsOverTheMapAndUnderTheObjects) {
    console_deactivate();
    load_map();
    SDL_Surface* picture = client_get_map()->surface;
    // The map is filled with its own colour so map pixels can be told apart from the black beyond
    // it.
    SDL_FillRect(picture, nullptr, SDL_MapRGB(picture->format, 200, 30, 30));
    SurfaceHolder player_sheet(graphics_manager_create_surface(8, 8), SDL_FreeSurface);
    SDL_FillRect(player_sheet.get(), nullptr, SDL_MapRGB(player_sheet->format, 30, 30, 250));
    SpriteAnimation animation{0, 0, 0, 1000, 0};
    // The 8 by 8 blue sheet is half a gib's width, so the gib around it still shows.
    Sprite sprite{player_sheet.get(), 8, 8, 0, nullptr, &animation};
    GameObject player{};
    player.x = 100;
    player.y = 60;
    player.width = 25;
    player.height = 25;
    player.health = 100;
    player.i_am_special = 1;
    player.sprite = &sprite;
    // The player is registered and made the local player, so the frame draws it and, per the
    // expectations below, centres the view on it.
    game_object_manager_register_object(&player);
    client_set_player(&player);
    // Slow enough to stay put and in flight during a short frame.
    add_test_gib(100, 160, 0, 0.02f);
    add_test_gib(100, 60, 0, 0.02f);
    // Advancing to the current tick keeps this frame short.
    time_manager_advance(SDL_GetTicks());
    client_frame();
    // Both gibs are still in flight after the frame, so they are drawn rather than stamped.
    ASSERT_EQ(gibs().size(), 2u);
    const struct {
        const char* name;
        int x, y;
        Colour expected;
    } pixels[] = {
        {"the local player in the middle", 400, 300, {30, 30, 250}},
        {"the gib under the player around it", 393, 300, green},
        {"the gib 100 pixels below", 400, 400, green},
        {"the map", 450, 350, {200, 30, 30}},
        {"beyond the map", 700, 300, black},
    };
    SDL_Surface* screen = graphics_manager_get_video_surface();
    for (const auto& pixel : pixels)
        EXPECT_EQ(colour_at(screen, pixel.x, pixel.y), pixel.expected) << pixel.name;
}

struct GibDraw {
    int x, y, speed_tenths, angle;
};

TEST_F(Gibs, KillBurstsThePlayerIntoGibsAndBlood) {
    int counts_seen[4] = {};
    // Thirty seeds are used so that every gib count from 1 to 3 turns up at least once.
    for (unsigned seed = 1; seed <= 30; seed++) {
        load_map();
        // The kill's draws in their order: the count, then x, y, speed and
        // angle of each gib; the blood comes after.
        srand(seed);
        std::vector<GibDraw> expected(static_cast<size_t>(random_number(1, 3)));
        for (auto& draw : expected) {
            // The ranges centre on the truncated player position 100, 80.
            draw.x = random_number(98, 102);
            draw.y = random_number(78, 82);
            draw.speed_tenths = random_number(8, 14);
            draw.angle = random_number(0, 359);
        }
        GameObject player{};
        player.x = 100.7f;
        player.y = 80.3f;
        player.health = 35;
        player.speed = 1.8f;
        // Reseeds so the kill replays the draws made above.
        srand(seed);
        player_kill(&player);
        EXPECT_EQ(player.health, 0);
        EXPECT_FLOAT_EQ(player.speed, 0.0f);
        EXPECT_FLOAT_EQ(player.x, 100.7f);
        const std::vector<GameObject*> made = gibs();
        ASSERT_EQ(made.size(), expected.size()) << "seed " << seed;
        // Indexed by gib count, which is always 1 to 3 here.
        counts_seen[made.size()]++;
        for (size_t i = 0; i < made.size(); i++) {
            const GameObject* gib = made[i];
            EXPECT_FLOAT_EQ(gib->x, static_cast<float>(expected[i].x)) << "seed " << seed;
            EXPECT_FLOAT_EQ(gib->y, static_cast<float>(expected[i].y)) << "seed " << seed;
            // A draw of 8 to 14 tenths gives a speed of 0.8 to 1.4.
            EXPECT_FLOAT_EQ(gib->speed, static_cast<float>(expected[i].speed_tenths / 10.0))
                << "seed " << seed;
            EXPECT_FLOAT_EQ(gib->angle, static_cast<float>(expected[i].angle)) << "seed " << seed;
            EXPECT_EQ(gib->width, 16);
            EXPECT_EQ(gib->height, 16);
            EXPECT_EQ(gib->health, 1);
            EXPECT_EQ(gib->id, 0);
            EXPECT_EQ(gib->i_am_special, 0);
            EXPECT_EQ(gib->do_collision, nullptr);
            ASSERT_NE(gib->sprite, nullptr);
            EXPECT_EQ(gib->sprite->width, 16);
            EXPECT_EQ(gib->sprite->height, 16);
            EXPECT_EQ(gib->sprite->rotatable, 0);
            ASSERT_NE(gib->sprite->current_animation, nullptr);
            EXPECT_EQ(gib->sprite->animations[0], gib->sprite->current_animation);
            EXPECT_EQ(gib->sprite->current_animation->last_frame, 0);
            EXPECT_EQ(gib->sprite->current_animation->frame_play_time, 1000);
        }
        // One splatter around the truncated position.
        SDL_Surface* picture = client_get_map()->surface;
        int stained = 0;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 200; x++) {
                if (!(colour_at(picture, x, y) == blood)) continue;
                stained++;
                // Every blood pixel lies within 30 of the truncated position 100, 80.
                EXPECT_LE(std::abs(x - 100), 30) << "seed " << seed;
                EXPECT_LE(std::abs(y - 80), 30) << "seed " << seed;
            }
        EXPECT_GT(stained, 0) << "seed " << seed;
        // Settles and clears this seed's gibs; otherwise they would still be in the list and break
        // the next seed's count.
        set_last_frame_time(500);
        client_update_gibs();
    }
    EXPECT_GT(counts_seen[1], 0);
    EXPECT_GT(counts_seen[2], 0);
    EXPECT_GT(counts_seen[3], 0);
}

TEST_F(Gibs, KillWithoutAMapStillMakesGibs) {
    GameObject player{};
    player.x = 10;
    player.y = 10;
    player.health = 100;
    // No map is loaded in this test.
    player_kill(&player);
    EXPECT_EQ(player.health, 0);
    EXPECT_GE(gibs().size(), 1u);
    EXPECT_LE(gibs().size(), 3u);
}

// Settled gibs leave the list and take their sprites with them; the leak
// checker of the sanitizer build sees anything left behind.
TEST_F(Gibs, ThousandsOfKillsLeaveNothingBehind) {
    load_map();
    GameObject player{};
    player.x = 100;
    player.y = 100;
    size_t most_in_flight = 0;
    for (int kill = 1; kill <= 3000; kill++) {
        player.health = 100;
        // Each kill throws 1 to 3 gibs.
        player_kill(&player);
        if (kill % 100 != 0) continue;
        most_in_flight = std::max(most_in_flight, gibs().size());
        // Every hundredth kill a 500 ms frame settles everything.
        set_last_frame_time(500);
        client_update_gibs();
        ASSERT_TRUE(gibs().empty()) << "after kill " << kill;
    }
    // One hundred kills between clears at 1 to 3 gibs each bounds the peak to 100 to 300.
    EXPECT_GE(most_in_flight, 100u);
    EXPECT_LE(most_in_flight, 300u);
}

}  // namespace
