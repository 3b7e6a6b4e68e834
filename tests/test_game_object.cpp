/*
 * Tests game objects and their manager on a freshly set-up client. The tests move players and
 * flyers one frame at a time and check the distance they travel and the speed left afterwards,
 * sliding and stopping at white map pixels, blocking by other live objects, and the collision
 * callback's say in whether a move goes ahead. Further tests cover lookup by id, reset and quit
 * without freeing, updating and drawing only the live objects, drawing relative to a reference
 * object, and the defaults of player_new. Shared state is the client's object manager and map, the
 * global time manager, and the collisions record, which record_collision appends to; each test
 * clears or resets these before reuse.
 */
#include "client.h"
#include "game-object.h"
#include "graphics.h"
#include "list.h"
#include "sprite.h"
#include "support.h"
#include "time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Calls time_manager_advance with 5000 and then with 5000 plus the given milliseconds. The tables
// below expect a move of speed times milliseconds over 10: at speed 1.8, 20 ms gives a step of
// 3.6.
void set_last_frame_time(uint32_t milliseconds) {
    time_manager_advance(5000);
    time_manager_advance(5000 + milliseconds);
}

GameObject make_player(float x, float y) {
    GameObject player{};
    player.x = x;
    player.y = y;
    player.width = 25;
    player.height = 25;
    player.health = 100;
    player.slide_collision = 1;
    player.i_am_special = 1;
    return player;
}

// Health 1 makes the flyer live. slide_collision stays 0, so a blocked move stops the flyer
// instead of trying one axis at a time.
GameObject make_flyer(float x, float y, float angle, float speed, int size) {
    GameObject flyer{};
    flyer.x = x;
    flyer.y = y;
    flyer.angle = angle;
    flyer.speed = speed;
    flyer.width = size;
    flyer.height = size;
    flyer.health = 1;
    return flyer;
}

// What a collision callback was called with, in order.
std::vector<GameObject*> collisions;
int collision_result = 0;

// Records the other object, or null for a wall. The returned collision_result decides the move: 0
// keeps the object in place and 1 lets it go on, as
// CallbackDecidesForTheFirstOverlappingObjectOnly shows.
int record_collision(GameObject*, GameObject* other) {
    collisions.push_back(other);
    return collision_result;
}

// Every test runs on a freshly set-up client: window, object manager, no map,
// no local player.
class World : public ::testing::Test {
protected:
    void SetUp() override {
        // Video already started makes the set-up's own start a no-op.
        ASSERT_TRUE(test_start_video()) << SDL_GetError();
        ASSERT_TRUE(client_setup());
        collisions.clear();
        collision_result = 0;
    }
    void TearDown() override {
        client_quit();
        // A map file exists only if load_walls ran and its name was not already cleared by the
        // test.
        if (!map_name.empty()) test_remove_map(map_name);
    }

    // A 200 by 200 map whose description has white at the given pixels.
    void load_walls(const std::vector<std::pair<int, int>>& white) {
        std::vector<std::string> rows = test_blank_rows(200, 200);
        // Rows are indexed by y and then by x; a '#' marks a white pixel, which the updates treat
        // as wall.
        for (auto [x, y] : white) rows[y][x] = '#';
        map_name = test_write_map(rows, 200, 200);
        ASSERT_FALSE(map_name.empty());
        ASSERT_TRUE(client_set_map(map_name.c_str()));
    }

    std::string map_name;
};

struct MoveCase {
    const char* name;
    float angle;
    int forward, backward, left, right;
    float speed_before;
    uint32_t frame_time;
    float dx, dy;
    float speed_after;
};

TEST_F(World, PlayerMoveTable) {
    // Traced examples: forward at angle 0 with speed 1.8 for 20 ms moves 3.6 in x, and a strafe
    // moves half as far at a right angle, so 1.8. The step uses the speed held before the update;
    // the update then sets the speed to 1.8 while any key is held, and to 0 when none is.
    const MoveCase cases[] = {
        {"forward at 0", 0, 1, 0, 0, 0, 1.8f, 20, 3.6f, 0, 1.8f},
        {"backward at 0", 0, 0, 1, 0, 0, 1.8f, 20, -3.6f, 0, 1.8f},
        {"forward at 90 goes down", 90, 1, 0, 0, 0, 1.8f, 20, 0, 3.6f, 1.8f},
        {"strafe left goes up", 0, 0, 0, 1, 0, 1.8f, 20, 0, -1.8f, 1.8f},
        {"strafe right goes down", 0, 0, 0, 0, 1, 1.8f, 20, 0, 1.8f, 1.8f},
        {"strafe left at 90 goes right", 90, 0, 0, 1, 0, 1.8f, 20, 1.8f, 0, 1.8f},
        {"forward and strafe left add", 0, 1, 0, 1, 0, 1.8f, 20, 3.6f, -1.8f, 1.8f},
        {"forward wins over backward", 0, 1, 1, 0, 0, 1.8f, 20, 3.6f, 0, 1.8f},
        {"left wins over right", 0, 0, 0, 1, 1, 1.8f, 20, 0, -1.8f, 1.8f},
        {"first update after a key press", 0, 1, 0, 0, 0, 0, 20, 0, 0, 1.8f},
        {"keys released: the old speed goes nowhere", 0, 0, 0, 0, 0, 1.8f, 20, 0, 0, 0},
        {"frame time 0", 0, 1, 0, 0, 0, 1.8f, 0, 0, 0, 1.8f},
        {"10 ms at 180", 180, 1, 0, 0, 0, 1.8f, 10, -1.8f, 0, 1.8f},
    };
    for (const auto& c : cases) {
        GameObject player = make_player(100, 100);
        player.angle = c.angle;
        player.move_forward = c.forward;
        player.move_backward = c.backward;
        player.strafe_left = c.left;
        player.strafe_right = c.right;
        player.speed = c.speed_before;
        set_last_frame_time(c.frame_time);
        game_object_update(&player);
        EXPECT_NEAR(player.x - 100, c.dx, 1e-4) << c.name;
        EXPECT_NEAR(player.y - 100, c.dy, 1e-4) << c.name;
        EXPECT_FLOAT_EQ(player.speed, c.speed_after) << c.name;
    }
}

// From rest the first update moves 0 but sets the speed, so x goes 100, 103.6, 107.2.
TEST_F(World, PlayerAtRestMovesFromTheSecondUpdateOn) {
    GameObject player = make_player(100, 100);
    player.move_forward = 1;
    const float expected_x[] = {100.0f, 103.6f, 107.2f};
    for (float x : expected_x) {
        set_last_frame_time(20);
        game_object_update(&player);
        EXPECT_NEAR(player.x, x, 1e-4);
        EXPECT_FLOAT_EQ(player.y, 100.0f);
    }
}

// At 45 degrees with speed 1 for 10 ms, each axis moves by cos 45, about 0.70711. At 270 degrees
// for 20 ms the y step is -10, so y grows downwards.
TEST_F(World, FlyerGoesStraightAlongItsAngle) {
    const struct {
        float angle, speed;
        uint32_t frame_time;
        float dx, dy;
    } cases[] = {
        {0, 5, 10, 5, 0}, {90, 5, 10, 0, 5}, {270, 5, 20, 0, -10}, {45, 1, 10, 0.70711f, 0.70711f},
        {0, 5, 0, 0, 0},
    };
    for (const auto& c : cases) {
        GameObject flyer = make_flyer(100, 100, c.angle, c.speed, 2);
        // Flags mean nothing to an object that is not a player.
        flyer.strafe_left = 1;
        set_last_frame_time(c.frame_time);
        game_object_update(&flyer);
        EXPECT_NEAR(flyer.x - 100, c.dx, 1e-4) << "angle " << c.angle;
        EXPECT_NEAR(flyer.y - 100, c.dy, 1e-4) << "angle " << c.angle;
        EXPECT_FLOAT_EQ(flyer.speed, c.speed) << "angle " << c.angle;
    }
}

TEST_F(World, DeadObjectsAreUntouched) {
    const int healths[] = {0, -5};
    for (int health : healths) {
        GameObject player = make_player(100, 100);
        player.health = health;
        player.move_forward = 1;
        player.speed = 1.8f;
        player.do_collision = record_collision;
        GameObject other = make_player(100, 100);
        // The other object sits on the same spot, so any object check would find an overlap; the
        // empty record shows that a dead object runs no check at all.
        game_object_manager_register_object(&other);
        set_last_frame_time(20);
        game_object_update(&player);
        game_object_update_no_object_collision(&player);
        EXPECT_FLOAT_EQ(player.x, 100.0f) << health;
        EXPECT_FLOAT_EQ(player.speed, 1.8f) << health;
        EXPECT_TRUE(collisions.empty()) << health;
        game_object_manager_reset();
    }
}

struct SlideCase {
    const char* name;
    std::vector<std::pair<int, int>> walls;
    bool moves_x, moves_y;
};

std::vector<std::pair<int, int>> row_of_wall(int y) {
    std::vector<std::pair<int, int>> pixels;
    for (int x = 0; x < 200; x++) pixels.push_back({x, y});
    return pixels;
}

std::vector<std::pair<int, int>> column_of_wall(int x) {
    std::vector<std::pair<int, int>> pixels;
    for (int y = 0; y < 200; y++) pixels.push_back({x, y});
    return pixels;
}

// At 45 degrees each axis takes 3.6 times cos 45, which is 2.5456, so an axis that moves ends at
// 102.5456. When the full diagonal step is blocked, a sliding player tries x alone and then y
// alone, and takes the first of the two that is free.
TEST_F(World, PlayerSlidesAlongWalls) {
    // A step of 3.6 at 45 degrees from (100, 100): the new box spans 90 to 114
    // on both axes, the old one 88 to 112.
    auto both = row_of_wall(113);
    auto column = column_of_wall(113);
    both.insert(both.end(), column.begin(), column.end());
    const SlideCase cases[] = {
        {"open floor", {{150, 150}}, true, true},
        {"wall below blocks y only", row_of_wall(113), true, false},
        {"wall to the right blocks x only", column_of_wall(113), false, true},
        {"corner: both single moves free, x is taken", {{113, 113}}, true, false},
        {"walls on both sides", both, false, false},
    };
    for (const auto& c : cases) {
        load_walls(c.walls);
        GameObject player = make_player(100, 100);
        player.angle = 45;
        player.move_forward = 1;
        player.speed = 1.8f;
        player.do_collision = record_collision;
        set_last_frame_time(20);
        game_object_update(&player);
        EXPECT_EQ(player.x != 100.0f, c.moves_x) << c.name << ": x " << player.x;
        EXPECT_EQ(player.y != 100.0f, c.moves_y) << c.name << ": y " << player.y;
        if (c.moves_x) {
            EXPECT_NEAR(player.x, 102.5456f, 1e-3) << c.name;
        }
        if (c.moves_y) {
            EXPECT_NEAR(player.y, 102.5456f, 1e-3) << c.name;
        }
        EXPECT_TRUE(collisions.empty()) << c.name << ": sliding calls no callback for walls";
        // Removes this case's map and clears the name, so the next load_walls and TearDown never
        // handle the same file twice.
        test_remove_map(map_name);
        map_name.clear();
    }
}

TEST_F(World, NonSlidingObjectStopsAtAWallAndReportsIt) {
    load_walls(column_of_wall(113));
    // From 108, 10 ms at speed 5 would reach 113, where the 2-wide box overlaps the wall column,
    // so the bullet stays at 108 and reports a null object.
    GameObject bullet = make_flyer(108, 100, 0, 5, 2);
    bullet.do_collision = record_collision;
    set_last_frame_time(10);
    game_object_update(&bullet);
    EXPECT_FLOAT_EQ(bullet.x, 108.0f);
    EXPECT_EQ(collisions, std::vector<GameObject*>{nullptr});
    // Short of the wall it moves on without a report.
    collisions.clear();
    // The 10 ms frame set above still holds; 105 leaves the box clear of column 113.
    bullet.x = 100;
    game_object_update(&bullet);
    EXPECT_FLOAT_EQ(bullet.x, 105.0f);
    EXPECT_TRUE(collisions.empty());
    // Without a callback it just stays.
    GameObject gib = make_flyer(100, 100, 0, 1, 16);
    set_last_frame_time(10);
    game_object_update_no_object_collision(&gib);
    EXPECT_FLOAT_EQ(gib.x, 101.0f);
    // At 106 its box would reach column 113.
    gib.x = 105;
    game_object_update_no_object_collision(&gib);
    EXPECT_FLOAT_EQ(gib.x, 105.0f);
}

struct BlockCase {
    const char* name;
    float other_x;
    int other_health;
    bool moves;
};

// The player is registered too, so the cases also show that it is never blocked by its own entry.
// Only the box after the move is checked against other objects, which is why an object overlapping
// only the old box does not block.
TEST_F(World, LiveObjectsBlockPlayers) {
    // Forward 3.6 from (100, 100): the new box spans x 91 to 115.
    const BlockCase cases[] = {
        {"touching only", 128, 100, true},
        {"overlapping", 127, 100, false},
        {"overlapping but dead", 127, 0, true},
        {"overlapping the old box only: walking apart", 77, 100, true},
    };
    for (const auto& c : cases) {
        GameObject player = make_player(100, 100);
        player.move_forward = 1;
        player.speed = 1.8f;
        GameObject other = make_player(c.other_x, 100);
        other.health = c.other_health;
        game_object_manager_register_object(&player);
        game_object_manager_register_object(&other);
        set_last_frame_time(20);
        game_object_update(&player);
        EXPECT_EQ(player.x != 100.0f, c.moves) << c.name;
        // The gib path never looks at other objects.
        player.x = 100;
        game_object_update_no_object_collision(&player);
        EXPECT_NEAR(player.x, 103.6f, 1e-4) << c.name;
        game_object_manager_reset();
    }
}

TEST_F(World, CallbackDecidesForTheFirstOverlappingObjectOnly) {
    const int results[] = {0, 1};
    for (int result : results) {
        collisions.clear();
        collision_result = result;
        GameObject shooter = make_player(100, 100);
        // The bullet starts inside both the shooter and the object behind it. Only the first
        // registered overlap, the shooter, is reported, and with result 1 the bullet moves on to
        // 105 without the second object being consulted.
        GameObject behind = make_player(104, 100);
        GameObject bullet = make_flyer(100, 100, 0, 5, 2);
        bullet.do_collision = record_collision;
        game_object_manager_register_object(&bullet);
        game_object_manager_register_object(&shooter);
        game_object_manager_register_object(&behind);
        set_last_frame_time(10);
        game_object_update(&bullet);
        EXPECT_EQ(collisions, std::vector<GameObject*>{&shooter}) << "result " << result;
        EXPECT_FLOAT_EQ(bullet.x, result ? 105.0f : 100.0f) << "result " << result;
        game_object_manager_reset();
    }
}

TEST_F(World, ObjectCallbackThatLetsGoStillMeetsTheWall) {
    load_walls(column_of_wall(113));
    collision_result = 1;
    GameObject target = make_player(112, 100);
    GameObject bullet = make_flyer(108, 100, 0, 5, 2);
    bullet.do_collision = record_collision;
    game_object_manager_register_object(&bullet);
    game_object_manager_register_object(&target);
    set_last_frame_time(10);
    game_object_update(&bullet);
    // The object check comes first and the wall check second: letting go of the target still
    // leaves the wall, which is reported as null and stops the bullet at 108.
    EXPECT_EQ(collisions, (std::vector<GameObject*>{&target, nullptr}));
    EXPECT_FLOAT_EQ(bullet.x, 108.0f);
}

TEST_F(World, SimpleObjectCollisionTable) {
    GameObject probe = make_player(100, 100);
    GameObject dead = make_player(100, 100);
    dead.health = 0;
    // At 125, this object's box begins right after the probe's box ends, so the two touch without
    // overlapping.
    GameObject touching = make_player(125, 100);
    GameObject first = make_player(110, 110);
    GameObject second = make_player(90, 100);
    List* list = list_new(game_object_free);
    EXPECT_EQ(game_object_simple_object_collision(&probe, list), nullptr);
    for (GameObject* object : {&probe, &dead, &touching})
        list_add(list, object);
    EXPECT_EQ(game_object_simple_object_collision(&probe, list), nullptr);
    list_add(list, &first);
    list_add(list, &second);
    // The probe skips itself, the dead object and the touching one; of the two overlapping objects
    // it returns the one added first.
    EXPECT_EQ(game_object_simple_object_collision(&probe, list), &first);
    EXPECT_EQ(game_object_simple_object_collision(&probe, nullptr), nullptr);
    EXPECT_FLOAT_EQ(probe.x, 100.0f);
    list_free(list);
}

TEST_F(World, ManagerFindsTheFirstRegisteredId) {
    GameObject* bullet = client_get_bullet();
    GameObject a = make_player(0, 0), b = make_player(0, 0);
    a.id = 3;
    b.id = 3;
    // The bullet is registered first and is the object found for id 0 below.
    game_object_manager_register_object(bullet);
    game_object_manager_register_object(&a);
    game_object_manager_register_object(&b);
    EXPECT_EQ(game_object_manager_get_object_with_id(3), &a);
    EXPECT_EQ(game_object_manager_get_object_with_id(0), bullet);
    EXPECT_EQ(game_object_manager_get_object_with_id(9), nullptr);
    // With duplicate ids, removing the first makes the second one the match. Removing an object
    // that was never registered changes nothing.
    game_object_manager_remove_object(&a);
    EXPECT_EQ(game_object_manager_get_object_with_id(3), &b);
    GameObject stranger = make_player(0, 0);
    game_object_manager_remove_object(&stranger);
    EXPECT_EQ(game_object_manager_get_object_with_id(3), &b);
    EXPECT_EQ(game_object_manager_get_object_with_id(0), bullet);
}

TEST_F(World, ResetForgetsObjectsWithoutReleasingThem) {
    GameObject* kept = game_object_new();
    ASSERT_NE(kept, nullptr);
    kept->id = 7;
    kept->x = 12.5f;
    game_object_manager_register_object(client_get_bullet());
    game_object_manager_register_object(kept);
    // Reset empties the manager's list without freeing the objects. The bullet's width and the
    // values in kept stay readable afterwards, and kept is released with free at the end.
    game_object_manager_reset();
    EXPECT_EQ(game_object_manager_get_object_with_id(7), nullptr);
    EXPECT_EQ(game_object_manager_get_object_with_id(0), nullptr);
    // Still readable: the manager released nothing.
    EXPECT_EQ(kept->id, 7);
    EXPECT_FLOAT_EQ(kept->x, 12.5f);
    EXPECT_EQ(client_get_bullet()->width, 2);
    game_object_manager_register_object(kept);
    EXPECT_EQ(game_object_manager_get_object_with_id(7), kept);
    // Quit also leaves registered objects allocated, as the id read afterwards shows.
    game_object_manager_quit();
    EXPECT_EQ(kept->id, 7);
    free(kept);
}

TEST_F(World, ManagerWithoutListDoesNothing) {
    // After quit the manager has no list, so registering, lookup, removal, update and draw all do
    // nothing.
    game_object_manager_quit();
    GameObject player = make_player(100, 100);
    player.move_forward = 1;
    player.speed = 1.8f;
    game_object_manager_register_object(&player);
    EXPECT_EQ(game_object_manager_get_object_with_id(0), nullptr);
    game_object_manager_remove_object(&player);
    set_last_frame_time(20);
    game_object_manager_update();
    game_object_manager_draw();
    EXPECT_FLOAT_EQ(player.x, 100.0f);
    // A moving object still moves, meeting no registered objects.
    game_object_update(&player);
    EXPECT_NEAR(player.x, 103.6f, 1e-4);
}

TEST_F(World, ManagerUpdatesEveryLiveObject) {
    GameObject first = make_flyer(100, 100, 0, 1, 2);
    GameObject dead = make_flyer(100, 150, 0, 1, 2);
    dead.health = 0;
    GameObject last = make_flyer(100, 180, 90, 1, 2);
    for (GameObject* object : {&first, &dead, &last}) game_object_manager_register_object(object);
    // 30 ms at speed 1 moves each live flyer by 3. The dead one in the middle stays put, and the
    // manager still goes on to update the last one.
    set_last_frame_time(30);
    game_object_manager_update();
    EXPECT_FLOAT_EQ(first.x, 103.0f);
    EXPECT_FLOAT_EQ(dead.x, 100.0f);
    EXPECT_NEAR(last.y, 183.0f, 1e-4);
}


// An 8 by 8 single-cell sprite of one colour.
struct PlainSprite {
    // The sprite points at this object's own sheet and animation, so a PlainSprite must stay where
    // it was built.
    explicit PlainSprite(Colour colour)
        : sheet(graphics_manager_create_surface(8, 8), SDL_FreeSurface) {
        SDL_FillRect(sheet.get(), nullptr, SDL_MapRGB(sheet->format, colour.r, colour.g, colour.b));
        sprite = {sheet.get(), 8, 8, 0, nullptr, &animation};
    }
    SurfaceHolder sheet;
    SpriteAnimation animation{0, 0, 0, 1000, 0};
    Sprite sprite{};
};

struct PixelCase {
    const char* name;
    int x, y;
    Colour expected;
};

TEST_F(World, DrawIsRelativeToTheReference) {
    const Colour red{250, 30, 30}, blue{30, 30, 250};
    PlainSprite red_sprite(red), blue_sprite(blue);
    GameObject reference = make_player(5000.7f, 5000.2f);
    reference.sprite = &red_sprite.sprite;
    GameObject other = make_player(5100.7f, 5000.2f);
    other.sprite = &blue_sprite.sprite;
    graphics_manager_clear_screen();
    game_object_draw(&reference, &reference);
    game_object_draw(&other, &reference);
    // The reference is drawn at the screen centre, so its 8 by 8 sprite covers 396 to 403 on both
    // axes. The fractional parts of 5000.7 and 5000.2 do not shift it, and an object 100 units to
    // the right lands 100 pixels to the right.
    const PixelCase cases[] = {
        {"reference at the centre", 396, 296, red},
        {"reference's last pixel", 403, 303, red},
        {"left of the reference", 395, 300, black},
        {"other 100 pixels right", 496, 296, blue},
        {"other's last pixel", 503, 303, blue},
        {"right of the other", 504, 300, black},
    };
    for (const auto& c : cases) EXPECT_EQ(screen_colour(c.x, c.y), c.expected) << c.name;
}

TEST_F(World, DrawWithoutReferenceUsesTheMapOrigin) {
    const Colour green{30, 250, 30};
    PlainSprite green_sprite(green);
    GameObject object = make_player(30.9f, 40.9f);
    object.sprite = &green_sprite.sprite;
    graphics_manager_clear_screen();
    game_object_draw(&object, nullptr);
    // Without a reference, map coordinates are screen coordinates: 30.9 and 40.9 put the 8 by 8
    // sprite at 26 to 33 across and 36 to 43 down.
    EXPECT_EQ(screen_colour(26, 36), green);
    EXPECT_EQ(screen_colour(33, 43), green);
    EXPECT_EQ(screen_colour(25, 36), black);
    EXPECT_EQ(screen_colour(34, 43), black);
}

TEST_F(World, ManagerDrawsLiveObjectsAroundTheLocalPlayer) {
    const Colour red{250, 30, 30}, blue{30, 30, 250};
    PlainSprite red_sprite(red), blue_sprite(blue);
    GameObject player = make_player(1000, 1000);
    player.sprite = &red_sprite.sprite;
    GameObject dead = make_player(900, 1000);
    dead.sprite = &blue_sprite.sprite;
    dead.health = 0;
    GameObject alive = make_player(1000, 1100);
    alive.sprite = &blue_sprite.sprite;
    // The client's bullet is given health 1 and placed 50 above the player, so it counts as live;
    // the black pixel at (400, 250) shows it draws nothing there.
    GameObject* bullet = client_get_bullet();
    bullet->health = 1;
    bullet->x = 1000;
    bullet->y = 950;
    for (GameObject* object : {bullet, &player, &dead, &alive})
        game_object_manager_register_object(object);
    // The local player is the reference, so (1000, 1000) maps to (400, 300). The dead object would
    // appear at 300 across, and the live one at 400 down.
    client_set_player(&player);
    graphics_manager_clear_screen();
    game_object_manager_draw();
    const PixelCase cases[] = {
        {"local player", 400, 300, red},
        {"dead player is invisible", 300, 300, black},
        {"live player below", 400, 400, blue},
        {"the bullet has no picture", 400, 250, black},
    };
    for (const auto& c : cases) EXPECT_EQ(screen_colour(c.x, c.y), c.expected) << c.name;
}

TEST_F(World, PlayerNewMakesAnUnregisteredPlayer) {
    GameObject* player = player_new(42);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->id, 42);
    EXPECT_FLOAT_EQ(player->x, 0.0f);
    EXPECT_FLOAT_EQ(player->y, 0.0f);
    EXPECT_FLOAT_EQ(player->angle, 0.0f);
    EXPECT_FLOAT_EQ(player->speed, 0.0f);
    EXPECT_EQ(player->width, 25);
    EXPECT_EQ(player->height, 25);
    EXPECT_EQ(player->health, 100);
    EXPECT_EQ(player->slide_collision, 1);
    EXPECT_EQ(player->i_am_special, 1);
    EXPECT_EQ(player->origin, nullptr);
    EXPECT_EQ(player->do_collision, nullptr);
    EXPECT_EQ(player->move_forward + player->move_backward + player->strafe_left +
                  player->strafe_right,
              0);
    ASSERT_NE(player->sprite, nullptr);
    EXPECT_EQ(player->sprite->width, 60);
    EXPECT_EQ(player->sprite->height, 60);
    EXPECT_EQ(player->sprite->rotatable, 1);
    ASSERT_NE(player->sprite->animations, nullptr);
    SpriteAnimation* animation = player->sprite->animations[0];
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(player->sprite->current_animation, animation);
    EXPECT_EQ(animation->first_frame, 0);
    EXPECT_EQ(animation->last_frame, 0);
    EXPECT_EQ(animation->frame_play_time, 1000);
    // player_new does not register the player, so the manager finds nothing for id 42;
    // game_object_manager_free_players then releases what player_new made.
    EXPECT_EQ(game_object_manager_get_object_with_id(42), nullptr);
    game_object_manager_free_players();
}

}  // namespace
