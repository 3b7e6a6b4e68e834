// The art under gfx/ as the game loads it: sizes and cell layouts, the map
// pairs (colours, border, spawn, reachability, walls visible in the picture),
// the sprites, the cursors' hot spots and the console font's cells.
#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// A pixel with alpha, so sprite and cursor transparency can be checked.
struct Colour {
    Uint8 r, g, b, a;
};

bool operator==(const Colour& left, const Colour& right) {
    return left.r == right.r && left.g == right.g && left.b == right.b && left.a == right.a;
}

// An image file read once into plain pixels, whatever format it was stored in.
struct Image {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;
    bool has_alpha = false;
    std::vector<Colour> pixels;

    // Row-major: pixel (x, y) sits at y * width + x.
    const Colour& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Weighted brightness on the 0 to 255 scale: white gives (299 + 587 + 114) * 255 / 1000 = 255,
// pure red 76.
int luminance(const Colour& c) { return (299 * c.r + 587 * c.g + 114 * c.b) / 1000; }

bool is_white(const Colour& c) { return c.r == 255 && c.g == 255 && c.b == 255; }
bool is_black(const Colour& c) { return c.r == 0 && c.g == 0 && c.b == 0; }

// Returns false (with the reason in `error`) when the file cannot be read.
bool load_image(const std::string& path, Image& image, std::string& error) {
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(IMG_Load(path.c_str()),
                                                                      SDL_FreeSurface);
    if (!surface) {
        error = path + ": " + IMG_GetError();
        return false;
    }
    SDL_Surface* s = surface.get();
    // Pixels may only be read while the surface is locked.
    if (SDL_LockSurface(s) != 0) {
        error = path + ": cannot lock: " + SDL_GetError();
        return false;
    }
    image.width = s->w;
    image.height = s->h;
    image.bits_per_pixel = s->format->BitsPerPixel;
    image.has_alpha = s->format->Amask != 0;
    image.pixels.resize(static_cast<size_t>(s->w) * s->h);
    const int bytes = s->format->BytesPerPixel;
    for (int y = 0; y < s->h; y++) {
        const Uint8* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; x++) {
            const Uint8* p = row + x * bytes;
            Uint32 value = 0;
            // Each stored width is widened into one pixel value that SDL_GetRGBA can split with
            // the surface's own format.
            switch (bytes) {
            // A one-byte pixel is a palette index, which SDL_GetRGBA looks up in the format's
            // palette.
            case 1: value = *p; break;
            case 2: value = *reinterpret_cast<const Uint16*>(p); break;
            case 3:
                // Three bytes are assembled in memory order for the machine's byte order, so the
                // format's masks apply as they do to wider pixels.
                value = SDL_BYTEORDER == SDL_LIL_ENDIAN ? (p[0] | p[1] << 8 | p[2] << 16)
                                                         : (p[2] | p[1] << 8 | p[0] << 16);
                break;
            default: value = *reinterpret_cast<const Uint32*>(p); break;
            }
            Colour& c = image.pixels[static_cast<size_t>(y) * s->w + x];
            // When the format has no alpha mask, SDL_GetRGBA reports alpha as 255, so such images
            // read as fully opaque.
            SDL_GetRGBA(value, s->format, &c.r, &c.g, &c.b, &c.a);
        }
    }
    SDL_UnlockSurface(s);
    return true;
}

// A failed load records a test failure and returns an empty image, so the checks that follow fail
// or stop as well.
Image load_or_fail(const std::string& path) {
    Image image;
    std::string error;
    EXPECT_TRUE(load_image(path, image, error)) << error;
    return image;
}

// The player's 25 by 25 box around a centre, as the game places it.
constexpr int kPlayerBox = 25;
// Where the checks below place the spawn, as a player centre in description pixels.
constexpr int kSpawnX = 100;
constexpr int kSpawnY = 100;

// Walls of a description as a grid of 0/1, with a summed-area table so that
// "is this box free" is four lookups.
struct WallGrid {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> wall;
    // sums(x, y) holds the wall pixels above row y and left of column x; row 0 and column 0 stay
    // zero.
    std::vector<int> sums;  // (width + 1) by (height + 1)

    explicit WallGrid(const Image& description)
        : width(description.width), height(description.height),
          wall(description.pixels.size()), sums(static_cast<size_t>(width + 1) * (height + 1)) {
        // White description pixels are walls; any other colour is floor.
        for (size_t i = 0; i < wall.size(); i++) wall[i] = is_white(description.pixels[i]) ? 1 : 0;
        for (int y = 0; y < height; y++) {
            int row = 0;
            for (int x = 0; x < width; x++) {
                row += wall[static_cast<size_t>(y) * width + x];
                // Each entry is the entry above plus the walls of this row up to x: a lone wall at
                // (0, 0) gives sum(1, 1) = 1 and sum(2, 1) = 1.
                sum(x + 1, y + 1) = sum(x + 1, y) + row;
            }
        }
    }

    int& sum(int x, int y) { return sums[static_cast<size_t>(y) * (width + 1) + x]; }
    int sum(int x, int y) const { return sums[static_cast<size_t>(y) * (width + 1) + x]; }

    // Wall pixels in the inclusive rectangle; the rectangle must lie inside.
    int walls_in(int left, int top, int right, int bottom) const {
        // For walls_in(2, 3, 4, 5): sum(5, 6) covers columns 0 to 4 and rows 0 to 5; subtracting
        // sum(2, 6) and sum(5, 3) drops columns 0 to 1 and rows 0 to 2, and sum(2, 3) adds back
        // what was dropped twice.
        return sum(right + 1, bottom + 1) - sum(left, bottom + 1) - sum(right + 1, top) + sum(left, top);
    }

    // Whether a player box centred at (x, y) lies inside the map and on floor.
    bool box_free(int x, int y) const {
        // kPlayerBox / 2 is 12, so the box spans x - 12 to x + 12, 25 pixels with the centre in
        // the middle.
        const int left = x - kPlayerBox / 2;
        const int top = y - kPlayerBox / 2;
        // A box reaching outside the map counts as blocked, which also keeps walls_in within the
        // table.
        if (left < 0 || top < 0 || left + kPlayerBox > width || top + kPlayerBox > height) return false;
        return walls_in(left, top, left + kPlayerBox - 1, top + kPlayerBox - 1) == 0;
    }
};

struct MapCase {
    const char* name;
};

// Names without extension; load_map adds .bmp and -description.bmp.
const MapCase kMaps[] = {{"gfx/one"}, {"gfx/snow"}};

struct MapFiles {
    Image picture;
    Image description;
};

MapFiles load_map(const char* name) {
    return {load_or_fail(std::string(name) + ".bmp"), load_or_fail(std::string(name) + "-description.bmp")};
}

TEST(MapAssets, PictureAndDescriptionAreBigEqualTwentyFourBitBitmaps) {
    for (const auto& c : kMaps) {
        const MapFiles map = load_map(c.name);
        // Both files must load as 24 bits per pixel: three colour bytes and no alpha.
        EXPECT_EQ(map.picture.bits_per_pixel, 24) << c.name;
        EXPECT_EQ(map.description.bits_per_pixel, 24) << c.name;
        EXPECT_GE(map.picture.width, 1600) << c.name;
        EXPECT_GE(map.picture.height, 1200) << c.name;
        EXPECT_EQ(map.description.width, map.picture.width) << c.name;
        EXPECT_EQ(map.description.height, map.picture.height) << c.name;
    }
}

TEST(MapAssets, DescriptionIsPureBlackAndWhite) {
    for (const auto& c : kMaps) {
        const Image description = load_or_fail(std::string(c.name) + "-description.bmp");
        int others = 0;
        int first_x = -1, first_y = -1;
        for (int y = 0; y < description.height; y++) {
            for (int x = 0; x < description.width; x++) {
                const Colour& p = description.at(x, y);
                if (is_white(p) || is_black(p)) continue;
                // The comma operator records where the first stray pixel is, for the failure
                // message.
                if (others++ == 0) first_x = x, first_y = y;
            }
        }
        EXPECT_EQ(others, 0) << c.name << ": first other colour at (" << first_x << ", " << first_y << ")";
    }
}

TEST(MapAssets, BorderIsClosedByWalls) {
    for (const auto& c : kMaps) {
        const Image d = load_or_fail(std::string(c.name) + "-description.bmp");
        ASSERT_GT(d.width, 0) << c.name;
        int open = 0;
        // Top and bottom rows here, left and right columns below; each corner pixel is looked at
        // twice, which only matters when it is open.
        for (int x = 0; x < d.width; x++) open += !is_white(d.at(x, 0)) + !is_white(d.at(x, d.height - 1));
        for (int y = 0; y < d.height; y++) open += !is_white(d.at(0, y)) + !is_white(d.at(d.width - 1, y));
        EXPECT_EQ(open, 0) << c.name << ": floor pixels on the outermost ring";
    }
}

TEST(MapAssets, SpawnIsFloorWithRoomToStepAway) {
    // The spawn box plus a player's width of floor on every side.
    const int margin = 30;
    for (const auto& c : kMaps) {
        const Image d = load_or_fail(std::string(c.name) + "-description.bmp");
        // Keeps the widened box below within the map horizontally, as walls_in requires.
        ASSERT_GT(d.width, kSpawnX + kPlayerBox + margin) << c.name;
        const WallGrid grid(d);
        const int left = kSpawnX - kPlayerBox / 2, top = kSpawnY - kPlayerBox / 2;
        EXPECT_EQ(grid.walls_in(left, top, left + kPlayerBox - 1, top + kPlayerBox - 1), 0)
            << c.name << ": the spawn box";
        // The box grown by the margin on all sides: 25 + 2 * 30 = 85 pixels square around the
        // spawn.
        EXPECT_EQ(grid.walls_in(left - margin, top - margin, left + kPlayerBox - 1 + margin,
                                top + kPlayerBox - 1 + margin),
                  0)
            << c.name << ": the floor around the spawn box";
    }
}

TEST(MapAssets, EveryPlaceAPlayerFitsIsReachableFromTheSpawn) {
    for (const auto& c : kMaps) {
        const Image d = load_or_fail(std::string(c.name) + "-description.bmp");
        ASSERT_GT(d.width, 0) << c.name;
        const WallGrid grid(d);
        ASSERT_TRUE(grid.box_free(kSpawnX, kSpawnY)) << c.name;
        std::vector<uint8_t> seen(d.pixels.size(), 0);
        // Breadth-first search over box centres one pixel apart; the queue is never shortened, so
        // its size ends as the count of reachable centres.
        std::vector<int> queue{kSpawnY * d.width + kSpawnX};
        seen[queue[0]] = 1;
        for (size_t head = 0; head < queue.size(); head++) {
            const int x = queue[head] % d.width, y = queue[head] / d.width;
            const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& step : steps) {
                const int nx = x + step[0], ny = y + step[1];
                if (nx < 0 || ny < 0 || nx >= d.width || ny >= d.height) continue;
                const int index = ny * d.width + nx;
                // A neighbour joins only when the whole player box centred on it is floor, the
                // same test the count below uses.
                if (seen[index] || !grid.box_free(nx, ny)) continue;
                seen[index] = 1;
                queue.push_back(index);
            }
        }
        int unreachable = 0, example = -1;
        for (int y = 0; y < d.height; y++) {
            for (int x = 0; x < d.width; x++) {
                // A centre where a player fits but the search never came is a place cut off from
                // the spawn.
                if (!grid.box_free(x, y) || seen[y * d.width + x]) continue;
                if (unreachable++ == 0) example = y * d.width + x;
            }
        }
        EXPECT_EQ(unreachable, 0) << c.name << ": e.g. (" << example % d.width << ", "
                                  << example / d.width << ") cannot be walked to";
        // Most of the floor must be playable, not a few corridors.
        EXPECT_GT(queue.size(), d.pixels.size() / 2) << c.name;
    }
}

TEST(MapAssets, PictureShowsWallsExactlyWhereTheDescriptionIsWhite) {
    // Each map paints walls and floor in two brightness ranges that never
    // meet, so every pixel tells by its brightness whether it blocks.
    for (const auto& c : kMaps) {
        const MapFiles map = load_map(c.name);
        // Pixels are paired by index, so both files must have the same size.
        ASSERT_EQ(map.picture.pixels.size(), map.description.pixels.size()) << c.name;
        int wall_min = 255, wall_max = 0, floor_min = 255, floor_max = 0;
        for (size_t i = 0; i < map.picture.pixels.size(); i++) {
            const int value = luminance(map.picture.pixels[i]);
            if (is_white(map.description.pixels[i])) {
                wall_min = std::min(wall_min, value), wall_max = std::max(wall_max, value);
            } else {
                floor_min = std::min(floor_min, value), floor_max = std::max(floor_max, value);
            }
        }
        // The ranges only have to be apart, either way round: dark walls on a light floor pass as
        // well as light walls on a dark floor.
        EXPECT_TRUE(wall_max < floor_min || floor_max < wall_min)
            << c.name << ": wall brightness " << wall_min << ".." << wall_max << ", floor brightness "
            << floor_min << ".." << floor_max;
    }
}

TEST(MapAssets, WallsAreFewRectanglesWithFreeStandingCover) {
    for (const auto& c : kMaps) {
        const Image d = load_or_fail(std::string(c.name) + "-description.bmp");
        ASSERT_GT(d.width, 0) << c.name;
        const WallGrid grid(d);
        // A corner of the wall outline is a 2 by 2 window with one or three
        // wall pixels (or two on a diagonal); a slope or a circle would make
        // hundreds of them.
        int corners = 0;
        for (int y = 0; y + 1 < d.height; y++) {
            for (int x = 0; x + 1 < d.width; x++) {
                // Wall pixels in the 2 by 2 window whose top-left is (x, y).
                const int n = grid.walls_in(x, y, x + 1, y + 1);
                // With two walls, equal top-left and bottom-right means they sit on one diagonal
                // and the other two are floor.
                const bool diagonal = n == 2 && grid.wall[y * d.width + x] == grid.wall[(y + 1) * d.width + x + 1];
                corners += n == 1 || n == 3 || diagonal;
            }
        }
        // 400 corners allow about a hundred axis-aligned rectangles of four corners each.
        EXPECT_LE(corners, 400) << c.name;
        // Pieces of wall that do not touch the border: cover and rooms.
        std::vector<uint8_t> seen(d.pixels.size(), 0);
        int free_standing = 0;
        // Flood fill over four-connected wall pixels, one piece of wall per unseen start.
        for (int start = 0; start < static_cast<int>(d.pixels.size()); start++) {
            if (!grid.wall[start] || seen[start]) continue;
            bool touches_border = false;
            std::vector<int> stack{start};
            seen[start] = 1;
            while (!stack.empty()) {
                const int index = stack.back();
                stack.pop_back();
                const int x = index % d.width, y = index / d.width;
                touches_border |= x == 0 || y == 0 || x == d.width - 1 || y == d.height - 1;
                // -1 stands for a neighbour outside the map, skipped below.
                const int neighbours[4] = {x > 0 ? index - 1 : -1, x + 1 < d.width ? index + 1 : -1,
                                           y > 0 ? index - d.width : -1, y + 1 < d.height ? index + d.width : -1};
                for (int next : neighbours) {
                    if (next < 0 || seen[next] || !grid.wall[next]) continue;
                    seen[next] = 1;
                    stack.push_back(next);
                }
            }
            // A piece counts only if none of its pixels lies on the outermost ring.
            free_standing += !touches_border;
        }
        EXPECT_GE(free_standing, 10) << c.name;
    }
}

TEST(MapAssets, TheTwoMapsLookDifferent) {
    double floor_brightness[2] = {0, 0};
    std::vector<Colour> descriptions[2];
    for (int m = 0; m < 2; m++) {
        const MapFiles map = load_map(kMaps[m].name);
        ASSERT_FALSE(map.picture.pixels.empty()) << kMaps[m].name;
        long long total = 0, count = 0;
        for (size_t i = 0; i < map.picture.pixels.size(); i++) {
            if (is_white(map.description.pixels[i])) continue;
            total += luminance(map.picture.pixels[i]);
            count++;
        }
        // A map with no floor pixels gets brightness 0 rather than a division by zero.
        floor_brightness[m] = count ? static_cast<double>(total) / count : 0;
        descriptions[m] = map.description.pixels;
    }
    EXPECT_GT(std::fabs(floor_brightness[0] - floor_brightness[1]), 60)
        << "floor brightness " << floor_brightness[0] << " and " << floor_brightness[1];
    int differing = 0;
    // Compared only over the pixels both descriptions have, in row-major order.
    const size_t shared = std::min(descriptions[0].size(), descriptions[1].size());
    for (size_t i = 0; i < shared; i++) differing += !(descriptions[0][i] == descriptions[1][i]);
    // More than one in twenty description pixels must differ.
    EXPECT_GT(differing, static_cast<int>(shared / 20)) << "the layouts are nearly the same";
}

TEST(PlayerSheet, SeventyTwoCellsFacingFiveDegreesApart) {
    const Image sheet = load_or_fail("gfx/player.png");
    // 72 cells of 60 pixels side by side; 72 * 5 covers the full 360 degrees.
    ASSERT_EQ(sheet.width, 72 * 60);
    ASSERT_EQ(sheet.height, 60);
    ASSERT_TRUE(sheet.has_alpha);
    for (int k = 0; k < 72; k++) {
        // Nothing touches the cell's edge, so no cell bleeds into the next.
        int edge = 0;
        for (int i = 0; i < 60; i++) {
            // Each of the 60 positions is checked on all four edges of cell k.
            edge += sheet.at(k * 60 + i, 0).a != 0;
            edge += sheet.at(k * 60 + i, 59).a != 0;
            edge += sheet.at(k * 60, i).a != 0;
            edge += sheet.at(k * 60 + 59, i).a != 0;
        }
        EXPECT_EQ(edge, 0) << "column " << k;
        // Only the rifle reaches more than 20 pixels from the centre: where
        // it points is where the player faces.
        double sum_x = 0, sum_y = 0;
        int count = 0;
        for (int y = 0; y < 60; y++) {
            for (int x = 0; x < 60; x++) {
                // Only clearly opaque pixels count; those with alpha below 200 are left out.
                if (sheet.at(k * 60 + x, y).a < 200) continue;
                // Offsets from the cell centre (30, 30), measured at pixel centres.
                const double dx = x + 0.5 - 30, dy = y + 0.5 - 30;
                if (dx * dx + dy * dy <= 20 * 20) continue;
                sum_x += dx, sum_y += dy, count++;
            }
        }
        ASSERT_GT(count, 10) << "column " << k;
        // With y growing downward, atan2 gives degrees clockwise from +x, the game's angle
        // convention; column k must face 5 * k degrees.
        const double facing = std::atan2(sum_y, sum_x) * 180 / std::numbers::pi;
        // remainder wraps the difference into -180 to 180: column 71 wants 355, and a facing of -4
        // gives -359, which wraps to 1.
        const double off = std::remainder(facing - 5 * k, 360.0);
        EXPECT_LT(std::fabs(off), 3.0) << "column " << k << " faces " << facing << " degrees";
    }
}

TEST(GibSprite, OneBloodyCellWithTransparentSurroundings) {
    const Image gib = load_or_fail("gfx/gib1.png");
    ASSERT_EQ(gib.width, 16);
    ASSERT_EQ(gib.height, 16);
    ASSERT_TRUE(gib.has_alpha);
    int opaque = 0, clear = 0;
    long long red = 0, green = 0, blue = 0;
    for (const Colour& p : gib.pixels) {
        // Clear means alpha 0 and opaque means alpha 200 or more; pixels in between count as
        // neither.
        clear += p.a == 0;
        if (p.a < 200) continue;
        opaque++, red += p.r, green += p.g, blue += p.b;
    }
    // More than 51 of the 256 pixels must be clear and more than 64 opaque.
    EXPECT_GT(clear, 16 * 16 / 5);
    EXPECT_GT(opaque, 16 * 16 / 4);
    ASSERT_GT(opaque, 0);
    // The mean opaque colour must be red by a margin of 40 over both green and blue.
    EXPECT_GT(red / opaque, green / opaque + 40) << "mean colour " << red / opaque << "," << green / opaque
                                                  << "," << blue / opaque;
    EXPECT_GT(red / opaque, blue / opaque + 40);
}

TEST(CursorImages, HotSpotIsPartOfACrosshairSeenOnAnyGround) {
    const char* paths[] = {"gfx/cursor.png", "gfx/cursor_shooting.png"};
    Image cursors[2];
    for (int i = 0; i < 2; i++) {
        cursors[i] = load_or_fail(paths[i]);
        const Image& cursor = cursors[i];
        ASSERT_EQ(cursor.width, 15) << paths[i];
        ASSERT_EQ(cursor.height, 15) << paths[i];
        ASSERT_TRUE(cursor.has_alpha) << paths[i];
        // (7, 7) is the middle of the 15 by 15 image.
        EXPECT_GE(cursor.at(7, 7).a, 200) << paths[i];
        EXPECT_GE(luminance(cursor.at(7, 7)), 100) << paths[i] << ": the hot spot is drawn in the light colour";
        int light = 0, dark = 0, clear = 0;
        for (const Colour& p : cursor.pixels) {
            clear += p.a == 0;
            if (p.a < 200) continue;
            // Pixels of brightness 41 to 99 count as neither light nor dark.
            light += luminance(p) >= 100;
            dark += luminance(p) <= 40;
        }
        // Light strokes show on dark floors and black, a dark rim on snow.
        EXPECT_GE(light, 8) << paths[i];
        EXPECT_GE(dark, 8) << paths[i];
        EXPECT_GE(clear, 15 * 15 / 3) << paths[i];
    }
    int differing = 0;
    // Pixel by pixel over both images, alpha included.
    for (size_t i = 0; i < cursors[0].pixels.size() && i < cursors[1].pixels.size(); i++) {
        differing += !(cursors[0].pixels[i] == cursors[1].pixels[i]);
    }
    EXPECT_GE(differing, 30) << "the shooting cursor must stand out from the regular one";
}

TEST(ConsoleFont, PrintableCodesHaveDistinctGlyphsAndOtherCellsAreBlack) {
    const Image font = load_or_fail("gfx/tessel-font.bmp");
    ASSERT_EQ(font.width, 160);
    ASSERT_EQ(font.height, 80);
    // Each code's 100 pixels as lit or not, compared below as whole patterns.
    std::vector<std::vector<bool>> glyphs(128);
    for (int code = 0; code < 128; code++) {
        // Glyph cells are 10 pixels square, 16 to a row: code 65 sits at left 10, top 40.
        const int left = code % 16 * 10, top = code / 16 * 10;
        int lit = 0, coloured = 0;
        for (int y = top; y < top + 10; y++) {
            for (int x = left; x < left + 10; x++) {
                const Colour& p = font.at(x, y);
                glyphs[code].push_back(luminance(p) >= 128);
                lit += luminance(p) >= 128;
                coloured += !is_black(p);
            }
        }
        // Codes 33 to 126 need a lit glyph; space, control codes and 127 must be entirely black,
        // not just dark.
        if (code > 32 && code < 127) {
            EXPECT_GT(lit, 0) << "code " << code << " has no glyph";
        } else {
            EXPECT_EQ(coloured, 0) << "code " << code << " must stay black";
        }
    }
    // Every pair of printable glyphs must differ in at least one pixel.
    for (int a = 33; a < 127; a++) {
        for (int b = a + 1; b < 127; b++) {
            EXPECT_NE(glyphs[a], glyphs[b]) << "codes " << a << " and " << b << " look the same";
        }
    }
}

}  // namespace
