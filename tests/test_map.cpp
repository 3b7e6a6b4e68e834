/*
 * Tests map loading, box lookup, collision, drawing and the blood and gib stamps, each against
 * values worked out by hand or replayed step by step. Loading tests write a picture and a
 * description picture through the test helpers and load them with map_load. They then compare the
 * wall boxes, read back by boxes_of, with a table and with reference_scan, a direct scan of the
 * description rows. Lookup and collision tests build a Map by hand so its box list can hold
 * arrangements a scan never makes. The picture tests share the MapPicture fixture, which opens one
 * window for the suite and unloads the map and removes its files after each test.
 */
#include "client.h"
#include "graphics.h"
#include "list.h"
#include "map.h"
#include "sprite.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Plain copy of a box's position and size, comparable with == and printable through operator<< so
// gtest can show two mismatched lists.
struct Box {
    int x, y, w, h;
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "(" << box.x << ", " << box.y << ", " << box.w << ", " << box.h << ")";
}

// Reads the map's box list in list order, which is the order the expected tables use; each node's
// data is taken as an SDL_Rect.
std::vector<Box> boxes_of(const Map* map) {
    std::vector<Box> result;
    for (ListNode* node = map->boxes->first; node; node = node->next) {
        auto* box = static_cast<SDL_Rect*>(node->data);
        result.push_back({box->x, box->y, box->w, box->h});
    }
    return result;
}

// The wall scan exactly as the rules give it, with the box above looked up by
// walking every box: the yardstick for the indexed scan.
std::vector<Box> reference_scan(const std::vector<std::string>& rows) {
    std::vector<Box> boxes;
    const int height = static_cast<int>(rows.size());
    // Width comes from the first row, so rows must be non-empty and all of one length.
    const int width = static_cast<int>(rows[0].size());
    for (int y = 0; y < height; y++) {
        bool open = false;
        Box run{};
        for (int x = 0; x < width; x++) {
            const char pixel = rows[y][x];
            // A '#' opens a run or widens the open one; any other character leaves the run as it
            // is, so grey 'g' neither ends nor extends it.
            if (pixel == '#') {
                if (open) {
                    run.w++;
                } else {
                    run = {x, y, 1, 1};
                    open = true;
                }
            }
            // A run closes on a '.' (which is not part of it) or at the last column whatever that
            // pixel is: in "#g" the run closes at x = 1 with width 1.
            if (!open || (pixel != '.' && x != width - 1)) continue;
            open = false;
            Box* above = nullptr;
            // Takes the first box in list order whose left edge equals the run's and whose rows
            // include the row above; on row 0 there is none.
            for (Box& box : boxes) {
                if (y > 0 && box.x == run.x && box.y <= y - 1 && y - 1 <= box.y + box.h - 1) {
                    above = &box;
                    break;
                }
            }
            // Only a box of the same width grows downward; any other width makes the run a new
            // box, as in the staircase cases.
            if (above && above->w == run.w)
                above->h++;
            else
                boxes.push_back(run);
        }
    }
    return boxes;
}

struct ScanCase {
    const char* name;
    std::vector<std::string> rows;
    std::vector<Box> expected;
};

TEST(MapLoad, WallScanTable) {
    const ScanCase cases[] = {
        {"all black", {"...", "..."}, {}},
        {"all white", {"####", "####", "####"}, {{0, 0, 4, 3}}},
        {"two runs in a row", {"##.#"}, {{0, 0, 2, 1}, {3, 0, 1, 1}}},
        {"a run reaching the last column ends there", {"..##", "##.."},
         {{2, 0, 2, 1}, {0, 1, 2, 1}}},
        {"5 by 4 rectangle", {".......", ".#####.", ".#####.", ".#####.", ".#####.", "......."},
         {{1, 1, 5, 4}}},
        {"staircase narrowing", {"..###", "..##."}, {{2, 0, 3, 1}, {2, 1, 2, 1}}},
        {"staircase widening", {"..##.", "..###"}, {{2, 0, 2, 1}, {2, 1, 3, 1}}},
        {"shifted run", {"..###.", "...###"}, {{2, 0, 3, 1}, {3, 1, 3, 1}}},
        {"grey neither ends nor widens", {"#g#."}, {{0, 0, 2, 1}}},
        {"grey in the last column ends the run", {"#g"}, {{0, 0, 1, 1}}},
        {"the newest box at an edge grows", {"###", "##.", "##."}, {{0, 0, 3, 1}, {0, 1, 2, 2}}},
        {"an older box of the run's width does not", {"##.", "#..", "##."},
         {{0, 0, 2, 1}, {0, 1, 1, 1}, {0, 2, 2, 1}}},
        {"a gap of black rows starts afresh", {"##", "..", "##"}, {{0, 0, 2, 1}, {0, 2, 2, 1}}},
    };
    for (const auto& c : cases) {
        // Each case writes its rows as the description of a fresh map with a 4 by 4 picture, so
        // the walls come from exactly these rows.
        const std::string name = test_write_map(c.rows, 4, 4);
        ASSERT_FALSE(name.empty());
        Map* map = map_load(name.c_str());
        ASSERT_NE(map, nullptr) << c.name;
        EXPECT_EQ(boxes_of(map), c.expected) << c.name;
        // Holding the reference scan to the same table keeps it fit to judge the loader in the
        // random test.
        EXPECT_EQ(reference_scan(c.rows), c.expected) << c.name << " (reference)";
        map_unload(map);
        test_remove_map(name);
    }
}

// Random black, white and grey descriptions, many rows repeating the one above
// so that boxes stack, must give the very boxes of the plain scan.
TEST(MapLoad, IndexedScanMatchesThePlainScan) {
    // Fixed seed, so a failing round recurs on every run and its printed picture can be turned
    // into a table case.
    std::mt19937 generator(20240611);
    // One map name serves every round; each round only rewrites its description picture.
    const std::string name = test_write_map({"."}, 1, 1);
    ASSERT_FALSE(name.empty());
    // Indexes 0 to 6 give three wall, three black and one grey character out of seven.
    const char palette[] = "###...g";
    for (int round = 0; round < 300; round++) {
        const int width = 1 + static_cast<int>(generator() % 14);
        const int height = 1 + static_cast<int>(generator() % 10);
        std::vector<std::string> rows;
        for (int y = 0; y < height; y++) {
            std::string row(static_cast<size_t>(width), '.');
            // About half the rows copy the row above, each pixel kept with chance 7 in 8, so runs
            // line up at one left edge and width and boxes grow.
            const bool repeat = y > 0 && generator() % 2 == 0;
            for (int x = 0; x < width; x++)
                row[x] = repeat && generator() % 8 != 0 ? rows.back()[x] : palette[generator() % 7];
            rows.push_back(row);
        }
        ASSERT_TRUE(test_write_bmp(name + "-description.bmp", rows));
        Map* map = map_load(name.c_str());
        ASSERT_NE(map, nullptr);
        std::string picture;
        // The whole picture is printed on failure, since the seed alone does not show which round
        // broke.
        for (const auto& row : rows) picture += row + "\n";
        EXPECT_EQ(boxes_of(map), reference_scan(rows)) << picture;
        map_unload(map);
    }
    test_remove_map(name);
}

struct SizeCase {
    int width;
    int height;
    bool loads;
};

// SDL itself makes no surface wider than 16383 pixels, so only heights can
// reach the limit of the boxes.
TEST(MapLoad, RefusesDescriptionsTooLargeForWallBoxes) {
    // Heights up to 32767 load as one box covering everything; 32768 rows and above are refused.
    const SizeCase cases[] = {
        {16383, 1, true}, {1, 32767, true}, {1, 32768, false}, {2, 40000, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> rows(static_cast<size_t>(c.height),
                                      std::string(static_cast<size_t>(c.width), '#'));
        const std::string name = test_write_map(rows, 2, 2);
        ASSERT_FALSE(name.empty());
        // The name line is printed even when the load is refused, so standard output is captured
        // around the load alone.
        testing::internal::CaptureStdout();
        Map* map = map_load(name.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "name: " + name + "\n");
        EXPECT_EQ(map != nullptr, c.loads) << c.width << " by " << c.height;
        if (map) {
            const std::vector<Box> whole{{0, 0, c.width, c.height}};
            EXPECT_EQ(boxes_of(map), whole) << c.width << " by " << c.height;
        }
        map_unload(map);
        test_remove_map(name);
    }
}

TEST(MapLoad, MissingPictureGivesNoneAfterTheNameLine) {
    // No files are written under this name, so the picture is missing; the name line still comes
    // out before the failure.
    const std::string name = test_temporary_folder() + "/absent";
    testing::internal::CaptureStdout();
    EXPECT_EQ(map_load(name.c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "name: " + name + "\n");
    test_remove_map(name);
}

TEST(MapLoad, MissingDescriptionGivesAMapWithoutWalls) {
    const std::string name = test_write_map({"#"}, 7, 5);
    ASSERT_FALSE(name.empty());
    // Deleting only the description leaves the picture, so the load succeeds with an empty box
    // list.
    ASSERT_EQ(remove((name + "-description.bmp").c_str()), 0);
    Map* map = map_load(name.c_str());
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map->name, name.c_str());
    ASSERT_NE(map->surface, nullptr);
    EXPECT_EQ(map->surface->w, 7);
    EXPECT_EQ(map->surface->h, 5);
    EXPECT_EQ(map->boxes->size, 0u);
    // A probe far larger than the map finds nothing because there are no boxes at all.
    SDL_Rect anywhere = {-100, -100, 1000, 1000};
    EXPECT_EQ(map_check_collision(map, &anywhere), nullptr);
    map_unload(map);
    map_unload(nullptr);
    test_remove_map(name);
}

// Builds an SDL_Rect through its narrow field types; the tests pass only small values that fit
// them.
SDL_Rect rect(int x, int y, int w, int h) {
    return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w),
                    static_cast<Uint16>(h)};
}

// Two boxes at the same left edge sharing rows cannot come from a scan, so
// the record is built by hand to see which one is found first.
struct HandMadeMap {
    // The box list frees its entries with free, which is why add copies each box into malloc'd
    // memory.
    Map map{nullptr, list_new(free), nullptr};
    ~HandMadeMap() { list_free(map.boxes); }
    SDL_Rect* add(SDL_Rect box) {
        auto* copy = static_cast<SDL_Rect*>(malloc(sizeof(SDL_Rect)));
        *copy = box;
        list_add(map.boxes, copy);
        // The returned pointer is the stored copy, so tests compare lookups with it by address.
        return copy;
    }
};

TEST(MapBoxes, GetBoxAtFindsTheFirstBoxWithThatEdgeAndRow) {
    HandMadeMap hand;
    EXPECT_EQ(map_get_box_at(&hand.map, 0, 0), nullptr);
    SDL_Rect* tall = hand.add(rect(2, 0, 3, 4));
    SDL_Rect* overlapping = hand.add(rect(2, 3, 1, 2));
    SDL_Rect* other = hand.add(rect(7, 1, 1, 1));
    const struct {
        int x, y;
        SDL_Rect* expected;
    } cases[] = {
        {2, 0, tall}, {2, 3, tall}, {2, 4, overlapping}, {2, 5, nullptr}, {2, -1, nullptr},
        {3, 1, nullptr}, {7, 1, other}, {7, 2, nullptr},
    };
    // Worked cases: (2, 3) lies in both boxes and gets tall, the one added first; (2, 4) is below
    // tall's last row 3 and gets overlapping; (3, 1) is inside tall but only an exact left edge
    // matches.
    for (const auto& c : cases)
        EXPECT_EQ(map_get_box_at(&hand.map, c.x, c.y), c.expected) << c.x << ", " << c.y;
}

TEST(MapBoxes, CheckCollisionFindsTheFirstOverlappingBox) {
    HandMadeMap hand;
    SDL_Rect probe = rect(0, 0, 100, 100);
    EXPECT_EQ(map_check_collision(&hand.map, &probe), nullptr);
    SDL_Rect* left = hand.add(rect(0, 0, 2, 2));
    SDL_Rect* right = hand.add(rect(3, 1, 1, 2));
    const struct {
        const char* name;
        SDL_Rect probe;
        SDL_Rect* expected;
    } cases[] = {
        {"touching the right edge", rect(2, 0, 1, 1), nullptr},
        {"touching the bottom edge", rect(0, 2, 2, 2), nullptr},
        {"overlapping both", rect(1, 1, 3, 1), left},
        {"overlapping the second only", rect(3, 2, 1, 1), right},
        {"covering everything", rect(-5, -5, 20, 20), left},
    };
    // Edges are exclusive: a probe starting at x = 2 beside a box covering 0 and 1 does not
    // collide; when several boxes overlap, the first added is returned.
    for (auto c : cases) EXPECT_EQ(map_check_collision(&hand.map, &c.probe), c.expected) << c.name;
    EXPECT_EQ(map_check_collision(nullptr, &probe), nullptr);
}

constexpr Colour white{255, 255, 255};

// The tests below draw on the window or on pictures in its format.
class MapPicture : public ::testing::Test {
protected:
    // Opened once before the first test of the suite and closed after the last.
    static void SetUpTestSuite() { test_open_window(); }
    static void TearDownTestSuite() { test_close_window(); }

    // Runs after every test, so a test that unloads its own map must first set map to null and
    // clear name.
    void TearDown() override {
        map_unload(map);
        if (!name.empty()) test_remove_map(name);
    }

    // A loaded map with a black picture of the given size and no walls.
    void load(int width, int height) {
        name = test_write_map({"."}, width, height);
        ASSERT_FALSE(name.empty());
        map = map_load(name.c_str());
        ASSERT_NE(map, nullptr);
    }

    // Pixel (x, y) of the picture gets the colour (x, y, 50), so a screen pixel
    // tells where in the picture it came from.
    void paint_gradient() {
        // Channels hold 0 to 255, so this encoding stays distinct only for pictures up to 256 by
        // 256; the 100 by 80 picture fits.
        for (int y = 0; y < map->surface->h; y++)
            for (int x = 0; x < map->surface->w; x++)
                graphics_manager_put_pixel(map->surface, x, y,
                                           SDL_MapRGB(map->surface->format, x, y, 50));
    }

    std::string name;
    Map* map = nullptr;
};

struct DrawCase {
    const char* name;
    bool has_reference;
    float reference_x, reference_y;
    int screen_x, screen_y;
    int picture_x, picture_y;  // -1: the screen stays black there
};

TEST_F(MapPicture, DrawFollowsTheCamera) {
    load(100, 80);
    paint_gradient();
    // By these cases, picture pixel (0, 0) lands at screen (400 - x, 300 - y) for a reference at
    // (x, y), each truncated: (450.7, 340.2) counts as (450, 340), so screen (0, 0) shows picture
    // (50, 40), and -0.5 becomes 0, not -1. Without a reference the picture sits at the screen's
    // corner.
    const DrawCase cases[] = {
        {"reference at the origin", true, 0, 0, 400, 300, 0, 0},
        {"reference at the origin, left of the picture", true, 0, 0, 399, 300, -1, -1},
        {"reference at the origin, above the picture", true, 0, 0, 400, 299, -1, -1},
        {"reference at the origin, last pixel", true, 0, 0, 499, 379, 99, 79},
        {"reference at the origin, right of the picture", true, 0, 0, 500, 300, -1, -1},
        {"no reference", false, 0, 0, 0, 0, 0, 0},
        {"no reference, last pixel", false, 0, 0, 99, 79, 99, 79},
        {"no reference, right of the picture", false, 0, 0, 100, 0, -1, -1},
        {"camera truncated at (50, 40)", true, 450.7f, 340.2f, 0, 0, 50, 40},
        {"camera truncated at (50, 40), last pixel", true, 450.7f, 340.2f, 49, 39, 99, 79},
        {"camera truncated at (50, 40), beyond", true, 450.7f, 340.2f, 50, 0, -1, -1},
        {"camera truncated toward zero", true, -0.5f, 0, 400, 300, 0, 0},
    };
    SDL_Surface* screen = graphics_manager_get_video_surface();
    for (const auto& c : cases) {
        GameObject reference{};
        reference.x = c.reference_x;
        reference.y = c.reference_y;
        // Clearing before each draw keeps pixels of an earlier case from passing for this one's.
        graphics_manager_clear_screen();
        map_draw(map, c.has_reference ? &reference : nullptr);
        const Colour expected =
            c.picture_x < 0 ? black : Colour{c.picture_x, c.picture_y, 50};
        EXPECT_EQ(colour_at(screen, c.screen_x, c.screen_y), expected) << c.name;
    }
}

struct BloodReplay {
    // Every pixel drawn, counting those off the picture.
    int writes = 0;
    // Largest distance on either axis from the splatter point.
    int farthest = 0;
    std::set<std::pair<int, int>> inside;
};

// The random draws of one splatter in their order, to know which pixels a
// seed paints.
BloodReplay replay_blood(unsigned seed, int x, int y, int width, int height) {
    BloodReplay replay;
    // The replay must draw the same numbers in the same order as map_add_blood: splash count, then
    // each splash's pixel count and centre, then y before x for each pixel.
    srand(seed);
    const int splashes = random_number(4, 8);
    for (int splash = 0; splash < splashes; splash++) {
        const int pixels = random_number(50, 65);
        const int splash_x = random_number(x - 25, x + 25);
        const int splash_y = random_number(y - 25, y + 25);
        for (int pixel = 0; pixel < pixels; pixel++) {
            const int py = random_number(splash_y - 5, splash_y + 5);
            const int px = random_number(splash_x - 5, splash_x + 5);
            replay.writes++;
            replay.farthest = std::max({replay.farthest, std::abs(px - x), std::abs(py - y)});
            if (px >= 0 && px < width && py >= 0 && py < height) replay.inside.insert({px, py});
        }
    }
    return replay;
}

std::set<std::pair<int, int>> pixels_of_colour(SDL_Surface* surface, Colour colour) {
    std::set<std::pair<int, int>> result;
    for (int y = 0; y < surface->h; y++)
        for (int x = 0; x < surface->w; x++)
            if (colour_at(surface, x, y) == colour) result.insert({x, y});
    return result;
}

TEST_F(MapPicture, BloodLandsOnlyInsideThePictureNearThePoint) {
    // (-100, -100) is so far off that no pixel lands in the picture; (60, 10) lies right of the
    // 40-wide picture, so only pixels reaching back to x 39 or less paint.
    const struct {
        int x, y;
        unsigned seed;
    } cases[] = {
        {0, 0, 1}, {0, 0, 2}, {39, 29, 3}, {20, 15, 4}, {-100, -100, 5}, {60, 10, 6},
    };
    for (const auto& c : cases) {
        load(40, 30);
        const BloodReplay replay = replay_blood(c.seed, c.x, c.y, 40, 30);
        // Reseeding with the same seed makes map_add_blood draw the very numbers the replay just
        // drew.
        srand(c.seed);
        map_add_blood(map, c.x, c.y);
        // 4 to 8 splashes of 50 to 65 pixels give 200 to 520 writes, and a centre up to 25 away
        // plus a spread of 5 keeps every pixel within 30.
        EXPECT_GE(replay.writes, 200);
        EXPECT_LE(replay.writes, 520);
        EXPECT_LE(replay.farthest, 30);
        EXPECT_EQ(pixels_of_colour(map->surface, {200, 0, 0}), replay.inside)
            << "blood at " << c.x << ", " << c.y;
        // Every pixel is either black or blood red, so the splatter painted nothing else.
        EXPECT_EQ(pixels_of_colour(map->surface, black).size() + replay.inside.size(), 40u * 30u);
        map_unload(map);
        // Cleared so TearDown does not unload or remove this map a second time.
        map = nullptr;
        test_remove_map(name);
        name.clear();
    }
}

struct StampCase {
    float x, y;
    int left, top, right, bottom;  // the stamped pixels; right < left when none
};

TEST_F(MapPicture, GibStampIsTheWholeSheetCentredAndClipped) {
    // Two 16 by 16 cells: the stamp is the whole sheet, not one cell.
    SurfaceHolder sheet(graphics_manager_create_surface(32, 16), SDL_FreeSurface);
    ASSERT_NE(sheet, nullptr);
    // The whole sheet is white, so every stamped pixel reads white and every other stays black.
    SDL_FillRect(sheet.get(), nullptr, SDL_MapRGB(sheet->format, white.r, white.g, white.b));
    Sprite sprite{};
    sprite.surface = sheet.get();
    sprite.width = 16;
    sprite.height = 16;
    GameObject gib{};
    gib.sprite = &sprite;
    // The stamp's corner is the gib's position less half the sheet, 16 across and 8 down, cut to
    // whole pixels: at (16, 10) it covers x 0 to 31 and y 2 to 17; at (39.9, 19.9) the corner is
    // (23, 11) and the rest is clipped at 39 and 19; at -15.9 only column 0 remains, and at -16
    // nothing does.
    const StampCase cases[] = {
        {16, 10, 0, 2, 31, 17},
        {0, 10, 0, 2, 15, 17},
        {39.9f, 19.9f, 23, 11, 39, 19},
        {-15.9f, 10, 0, 2, 0, 17},
        {-16, 10, 0, 0, -1, -1},
    };
    for (const auto& c : cases) {
        load(40, 20);
        gib.x = c.x;
        gib.y = c.y;
        map_add_gib(map, &gib);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 40; x++) {
                const bool stamped = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                const Colour expected = stamped ? white : black;
                // ASSERT stops at the first wrong pixel instead of reporting up to 800 failures.
                ASSERT_EQ(colour_at(map->surface, x, y), expected)
                    << "gib at " << c.x << ", " << c.y << ", pixel " << x << ", " << y;
            }
        map_unload(map);
        map = nullptr;
        test_remove_map(name);
        name.clear();
    }
}

TEST_F(MapPicture, GibWithoutSheetStampsNothing) {
    load(20, 20);
    Sprite sprite{};
    GameObject gib{};
    gib.x = 10;
    gib.y = 10;
    // First without a sprite, then with a sprite that has no surface; neither call may paint.
    map_add_gib(map, &gib);
    gib.sprite = &sprite;
    map_add_gib(map, &gib);
    // All 400 pixels of the 20 by 20 picture must still be black.
    EXPECT_EQ(pixels_of_colour(map->surface, black).size(), 400u);
}

}  // namespace
