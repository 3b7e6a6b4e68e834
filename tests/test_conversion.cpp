// Images go to the display's pixel format when they are loaded, and the frame
// draws only what stays visible; the screen must show what it showed with
// images kept as their files hold them and every layer drawn in full.
//
// SDL blends an image with an alpha channel with one of two routines. The one
// for an image as stored rounds a step off, even on opaque pixels darker than
// what lies under them; the one for an image in the display's format copies
// opaque pixels exactly and rounds partly transparent ones the other way.
// Pixels that such an image covers may therefore differ by one step of a
// channel; every other pixel must be equal.
#include "client.h"
#include "console.h"
#include "game-object.h"
#include "graphics.h"
#include "list.h"
#include "map.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A screen or picture read out as colours, whatever its pixel format.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;
    const Colour& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture read_picture(SDL_Surface* surface) {
    Picture picture{surface->w, surface->h, {}};
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; y++)
        for (int x = 0; x < surface->w; x++) {
            Uint8 r, g, b;
            SDL_GetRGB(graphics_manager_get_pixel(surface, x, y), surface->format, &r, &g, &b);
            picture.pixels.push_back({r, g, b});
        }
    SDL_UnlockSurface(surface);
    return picture;
}

std::string describe(int x, int y, const Colour& expected, const Colour& actual) {
    auto text = [](const Colour& c) {
        return "rgb(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " +
               std::to_string(c.b) + ")";
    };
    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): expected " +
           text(expected) + ", got " + text(actual);
}

// Where the pictures differ by more than tolerance(x, y) in some channel: the
// first few places, and how many there are. Empty when they agree.
std::string differences(const Picture& expected, const Picture& actual,
                        const std::function<int(int, int)>& tolerance) {
    if (expected.width != actual.width || expected.height != actual.height) return "sizes differ";
    std::string found;
    int count = 0;
    for (int y = 0; y < expected.height; y++)
        for (int x = 0; x < expected.width; x++) {
            const Colour& want = expected.at(x, y);
            const Colour& got = actual.at(x, y);
            const int allowed = tolerance(x, y);
            if (std::abs(want.r - got.r) <= allowed && std::abs(want.g - got.g) <= allowed &&
                std::abs(want.b - got.b) <= allowed)
                continue;
            if (++count <= 3) found += describe(x, y, want, got) + "\n";
        }
    return count ? found + std::to_string(count) + " pixels differ" : "";
}

int exact(int, int) { return 0; }

// An image file as stored, read out as colours and alpha.
struct StoredImage {
    int width = 0;
    std::vector<Colour> colours;
    std::vector<Uint8> alpha;
};

StoredImage read_stored_image(const char* file) {
    StoredImage stored;
    SurfaceHolder image(graphics_manager_load_surface_as_stored(file), SDL_FreeSurface);
    if (!image) return stored;
    stored.width = image->w;
    SDL_LockSurface(image.get());
    for (int y = 0; y < image->h; y++)
        for (int x = 0; x < image->w; x++) {
            Uint8 r, g, b, a;
            SDL_GetRGBA(graphics_manager_get_pixel(image.get(), x, y), image->format, &r, &g, &b,
                        &a);
            stored.colours.push_back({r, g, b});
            stored.alpha.push_back(a);
        }
    SDL_UnlockSurface(image.get());
    return stored;
}

class Conversion : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test_start_video()) << SDL_GetError(); }
    void TearDown() override { client_quit(); }
};

// Each image the game draws comes in the display's format; those whose file
// has an alpha channel keep it per pixel.
TEST_F(Conversion, DrawnImagesComeInTheDisplayFormat) {
    ASSERT_TRUE(graphics_manager_setup()) << SDL_GetError();
    const SDL_PixelFormat* display = graphics_manager_get_video_surface()->format;
    const struct {
        const char* file;
        bool alpha;
    } cases[] = {{"gfx/one.bmp", false},   {"gfx/tessel-font.bmp", false},
                 {"gfx/player.png", true}, {"gfx/gib1.png", true},
                 {"gfx/cursor.png", true}, {"gfx/cursor_shooting.png", true}};
    for (const auto& c : cases) {
        SurfaceHolder image(graphics_manager_load_surface(c.file), SDL_FreeSurface);
        ASSERT_TRUE(image) << c.file;
        const SDL_PixelFormat* format = image->format;
        EXPECT_EQ(format->BytesPerPixel, display->BytesPerPixel) << c.file;
        EXPECT_EQ(format->Rmask, display->Rmask) << c.file;
        EXPECT_EQ(format->Gmask, display->Gmask) << c.file;
        EXPECT_EQ(format->Bmask, display->Bmask) << c.file;
        EXPECT_EQ(format->Amask != 0, c.alpha) << c.file;
        EXPECT_EQ((image->flags & SDL_SRCALPHA) != 0 && format->Amask != 0, c.alpha) << c.file;
    }
}

// Without a window, with conversion off, or when asked for, an image comes
// as its file holds it: here 24 bits a pixel, on a 32-bit display.
TEST_F(Conversion, ImagesComeAsStoredOtherwise) {
    auto bits_of = [](SDL_Surface* surface) {
        SurfaceHolder holder(surface, SDL_FreeSurface);
        return holder ? holder->format->BitsPerPixel : 0;
    };
    EXPECT_EQ(bits_of(graphics_manager_load_surface("gfx/one-description.bmp")), 24)
        << "before the window opens";
    ASSERT_TRUE(graphics_manager_setup()) << SDL_GetError();
    ASSERT_EQ(graphics_manager_get_video_surface()->format->BitsPerPixel, 32);
    EXPECT_EQ(bits_of(graphics_manager_load_surface_as_stored("gfx/one-description.bmp")), 24)
        << "asked for as stored";
    graphics_manager_set_load_conversion(0);
    EXPECT_EQ(bits_of(graphics_manager_load_surface("gfx/one-description.bmp")), 24)
        << "conversion off";
    graphics_manager_quit();
    ASSERT_TRUE(graphics_manager_setup()) << SDL_GetError();
    EXPECT_EQ(bits_of(graphics_manager_load_surface("gfx/one-description.bmp")), 32)
        << "conversion back on after quitting";
    EXPECT_EQ(graphics_manager_load_surface("gfx/missing.png"), nullptr);
}

// One image drawn over a varied background, as stored and converted: equal
// where the image is transparent, within a step where it is not; and the
// converted image's opaque pixels show exactly the file's colours.
TEST_F(Conversion, EachImageDrawsTheSameConverted) {
    ASSERT_TRUE(graphics_manager_setup()) << SDL_GetError();
    const char* files[] = {"gfx/one.bmp",  "gfx/tessel-font.bmp", "gfx/player.png",
                           "gfx/gib1.png", "gfx/cursor.png",      "gfx/cursor_shooting.png"};
    for (const char* file : files) {
        SurfaceHolder stored(graphics_manager_load_surface_as_stored(file), SDL_FreeSurface);
        SurfaceHolder converted(graphics_manager_load_surface(file), SDL_FreeSurface);
        ASSERT_TRUE(stored && converted) << file;
        Picture drawn[2];
        SDL_Surface* sources[2] = {stored.get(), converted.get()};
        for (int i = 0; i < 2; i++) {
            SurfaceHolder target(graphics_manager_create_surface(stored->w, stored->h),
                                 SDL_FreeSurface);
            ASSERT_TRUE(target) << file;
            for (int y = 0; y < target->h; y++)
                for (int x = 0; x < target->w; x++)
                    graphics_manager_put_pixel(
                        target.get(), x, y,
                        SDL_MapRGB(target->format, x * 5 & 255, y * 11 & 255, (x + y) * 3 & 255));
            graphics_manager_blit(sources[i], nullptr, target.get(), nullptr);
            drawn[i] = read_picture(target.get());
        }
        const StoredImage image = read_stored_image(file);
        auto alpha_at = [&](int x, int y) {
            return image.alpha[static_cast<size_t>(y) * image.width + x];
        };
        auto covered = [&](int x, int y) { return alpha_at(x, y) != 0 ? 1 : 0; };
        EXPECT_EQ(differences(drawn[0], drawn[1], covered), "") << file;
        Picture opaque = drawn[1];
        for (int y = 0; y < opaque.height; y++)
            for (int x = 0; x < opaque.width; x++)
                if (alpha_at(x, y) == 255)
                    opaque.pixels[static_cast<size_t>(y) * opaque.width + x] =
                        image.colours[static_cast<size_t>(y) * image.width + x];
        EXPECT_EQ(differences(opaque, drawn[1], exact), "") << file << ", opaque pixels";
    }
}

struct Placement {
    float x, y, angle;
};

constexpr Placement local_player = {800, 600, 30};
constexpr Placement other_players[] = {{560, 400, 0},   {1050, 420, 95}, {700, 760, 180},
                                       {980, 800, 270}, {450, 620, 45},  {1150, 592, 135},
                                       {820, 360, 315}};
constexpr Placement gibs[] = {{760, 640, 10}, {860, 560, 200}, {640, 895, 300}};
constexpr int cursor_x = 500;
constexpr int cursor_y = 590;
constexpr int player_cell = 60;
constexpr int gib_cell = 16;
constexpr int cursor_size = 15;

// The game's own scene: "gfx/one" around the local player, seven players
// and three gibs in view, the cursor over the console's bottom edge.
void set_up_scene() {
    ASSERT_TRUE(client_setup());
    ASSERT_TRUE(client_set_map("gfx/one"));
    GameObject* player = player_new(1);
    ASSERT_NE(player, nullptr);
    player->x = local_player.x;
    player->y = local_player.y;
    player->angle = local_player.angle;
    client_set_player(player);
    game_object_manager_register_object(player);
    int id = 2;
    for (const Placement& placement : other_players) {
        GameObject* other = player_new(id++);
        ASSERT_NE(other, nullptr);
        other->x = placement.x;
        other->y = placement.y;
        other->angle = placement.angle;
        game_object_manager_register_object(other);
    }
    for (const Placement& placement : gibs) {
        add_gib(placement.x, placement.y);
        auto* gib = static_cast<GameObject*>(client_get_gibs()->last->data);
        gib->x = placement.x;
        gib->y = placement.y;
        gib->angle = placement.angle;
    }
    client_set_cursor_positon(cursor_x, cursor_y);
}

Picture draw_scene(bool console_shown) {
    if (console_shown) {
        console_activate();
    } else {
        console_deactivate();
    }
    client_draw_frame();
    return read_picture(graphics_manager_get_video_surface());
}

// Whether the screen pixel lies in a box where an image with an alpha
// channel was drawn: a player's or gib's cell, or the cursor.
int under_image_with_alpha(int x, int y) {
    auto inside = [x, y](float centre_x, float centre_y, int size) {
        const int left = static_cast<int>(centre_x - local_player.x) + 400 - size / 2;
        const int top = static_cast<int>(centre_y - local_player.y) + 300 - size / 2;
        return x >= left && x < left + size && y >= top && y < top + size;
    };
    if (inside(local_player.x, local_player.y, player_cell)) return 1;
    for (const Placement& p : other_players)
        if (inside(p.x, p.y, player_cell)) return 1;
    for (const Placement& p : gibs)
        if (inside(p.x, p.y, gib_cell)) return 1;
    const bool on_cursor = x >= cursor_x - 7 && x < cursor_x - 7 + cursor_size &&
                           y >= cursor_y - 7 && y < cursor_y - 7 + cursor_size;
    return on_cursor ? 1 : 0;
}

TEST_F(Conversion, TheFrameLooksTheSameWithImagesConverted) {
    Picture as_stored[2], converted[2];
    graphics_manager_set_load_conversion(0);
    ASSERT_NO_FATAL_FAILURE(set_up_scene());
    ASSERT_EQ(client_get_map()->surface->format->BitsPerPixel, 24);
    as_stored[0] = draw_scene(false);
    as_stored[1] = draw_scene(true);
    client_quit();
    ASSERT_TRUE(test_start_video()) << SDL_GetError();
    ASSERT_NO_FATAL_FAILURE(set_up_scene());
    ASSERT_EQ(client_get_map()->surface->format->BitsPerPixel, 32);
    converted[0] = draw_scene(false);
    converted[1] = draw_scene(true);
    EXPECT_EQ(differences(as_stored[0], converted[0], under_image_with_alpha), "")
        << "console hidden";
    EXPECT_EQ(differences(as_stored[1], converted[1], under_image_with_alpha), "")
        << "console shown";
}

// The shown console hides the world above its last rows, so the frame draws
// the world only below it: the screen must be what drawing the whole world
// and the console over it gives.
TEST_F(Conversion, TheShownConsoleCoversWhatTheWorldWouldShow) {
    ASSERT_NO_FATAL_FAILURE(set_up_scene());
    // The cursor off screen, so that drawing the console over a whole frame
    // does not draw the cursor twice.
    client_set_cursor_positon(-100, -100);
    draw_scene(false);
    console_activate();
    console_draw();
    SDL_Surface* screen = graphics_manager_get_video_surface();
    const Picture world_then_console = read_picture(screen);
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 255, 255, 255));
    EXPECT_EQ(differences(world_then_console, draw_scene(true), exact), "");
    EXPECT_EQ(console_get_covered_rows(), 588);
    console_deactivate();
    EXPECT_EQ(console_get_covered_rows(), 0);
}

// The black is left out when the map fills the screen; whatever the screen
// held before, every pixel must come out as on a screen cleared first.
TEST_F(Conversion, EveryPixelIsDrawnWhereverThePlayerStands) {
    ASSERT_NO_FATAL_FAILURE(set_up_scene());
    SDL_Surface* screen = graphics_manager_get_video_surface();
    const struct {
        float x, y;
        bool console_shown;
        bool fills;
    } cases[] = {
        {800, 600, false, true},   {400, 300, false, true},  {399, 300, false, false},
        {400, 299, false, false},  {1200, 900, false, true}, {1201, 900, false, false},
        {1200, 901, false, false}, {-50, -80, false, false}, {800, 600, true, true},
        {1200, 901, true, false},
    };
    for (const auto& c : cases) {
        const std::string name = "player at (" + std::to_string(c.x) + ", " + std::to_string(c.y) +
                                 ")" + (c.console_shown ? ", console shown" : "");
        client_get_player()->x = c.x;
        client_get_player()->y = c.y;
        EXPECT_EQ(map_fills_screen(client_get_map(), client_get_player()), c.fills ? 1 : 0) << name;
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
        const Picture on_black = draw_scene(c.console_shown);
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 255, 255, 255));
        const Picture on_white = draw_scene(c.console_shown);
        EXPECT_EQ(differences(on_black, on_white, exact), "") << name;
    }
}

// Where the picture has transparent parts, what lies under them shows: the
// black must be drawn first.
TEST_F(Conversion, APictureWithTransparentPartsNeverFillsTheScreen) {
    ASSERT_NO_FATAL_FAILURE(set_up_scene());
    Map* map = client_get_map();
    ASSERT_EQ(map_fills_screen(map, client_get_player()), 1);
    SDL_SetColorKey(map->surface, SDL_SRCCOLORKEY, graphics_manager_get_pixel(map->surface, 0, 0));
    EXPECT_EQ(map_fills_screen(map, client_get_player()), 0) << "colour key";
    SDL_SetColorKey(map->surface, 0, 0);
    SDL_SetAlpha(map->surface, SDL_SRCALPHA, 128);
    EXPECT_EQ(map_fills_screen(map, client_get_player()), 0) << "surface alpha";
    SDL_SetAlpha(map->surface, SDL_SRCALPHA, SDL_ALPHA_OPAQUE);
    EXPECT_EQ(map_fills_screen(map, client_get_player()), 1) << "opaque surface alpha";
}

// Blood and a gib stamped into the map picture, as stored and converted,
// land with the same colours, and the screen shows them so.
TEST_F(Conversion, StampsLandWithTheirColours) {
    const std::string name = test_write_map(test_blank_rows(40, 30), 120, 90);
    ASSERT_FALSE(name.empty());
    constexpr int gib_x = 30;
    constexpr int gib_y = 40;
    Picture pictures[2], screens[2];
    for (int convert = 0; convert < 2; convert++) {
        graphics_manager_set_load_conversion(convert);
        ASSERT_TRUE(client_setup());
        ASSERT_TRUE(client_set_map(name.c_str()));
        Map* map = client_get_map();
        // A grey picture, so that the gib's translucent edge blends with
        // something.
        SDL_FillRect(map->surface, nullptr, SDL_MapRGB(map->surface->format, 90, 120, 150));
        add_gib(gib_x, gib_y);
        auto* gib = static_cast<GameObject*>(client_get_gibs()->last->data);
        gib->x = gib_x;
        gib->y = gib_y;
        map_add_gib(map, gib);
        // Stamped for good, as the gib step does: no longer drawn in flight.
        list_remove(client_get_gibs(), client_get_gibs()->last);
        srand(17);
        add_blod(80, 50);
        pictures[convert] = read_picture(map->surface);
        console_deactivate();
        client_set_cursor_positon(-100, -100);
        client_draw_frame();
        screens[convert] = read_picture(graphics_manager_get_video_surface());
        client_quit();
        ASSERT_TRUE(test_start_video()) << SDL_GetError();
    }
    test_remove_map(name);
    const StoredImage sheet = read_stored_image("gfx/gib1.png");
    ASSERT_EQ(sheet.width, gib_cell);
    auto under_gib = [&](int x, int y) {
        const int sheet_x = x - (gib_x - gib_cell / 2);
        const int sheet_y = y - (gib_y - gib_cell / 2);
        if (sheet_x < 0 || sheet_x >= gib_cell || sheet_y < 0 || sheet_y >= gib_cell) return 0;
        return sheet.alpha[static_cast<size_t>(sheet_y) * gib_cell + sheet_x] != 0 ? 1 : 0;
    };
    EXPECT_EQ(differences(pictures[0], pictures[1], under_gib), "");
    int blood = 0, gib_pixels = 0;
    for (int y = 0; y < 90; y++)
        for (int x = 0; x < 120; x++) {
            const Colour& c = pictures[1].at(x, y);
            if (c.r == 200 && c.g == 0 && c.b == 0) blood++;
            if (x < 45 && (c.r != 90 || c.g != 120 || c.b != 150)) gib_pixels++;
            // Without a player the map lies at the screen's top-left corner.
            for (int convert = 0; convert < 2; convert++) {
                const Colour& stamped = pictures[convert].at(x, y);
                const Colour& shown = screens[convert].at(x, y);
                ASSERT_TRUE(shown.r == stamped.r && shown.g == stamped.g && shown.b == stamped.b)
                    << describe(x, y, stamped, shown) << (convert ? " converted" : " as stored");
            }
        }
    EXPECT_GT(blood, 100);
    EXPECT_GT(gib_pixels, 100);
}

}  // namespace
