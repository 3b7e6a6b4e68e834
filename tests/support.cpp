#include "support.h"

#include "console.h"
#include "font.h"
#include "graphics.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

void test_open_window() {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_TRUE(graphics_manager_setup()) << SDL_GetError();
}

void test_close_window() {
    graphics_manager_quit();
    SDL_Quit();
}

std::string test_temporary_folder() {
    char pattern[] = "/tmp/skarvo-test-XXXXXX";
    const char* folder = mkdtemp(pattern);
    return folder ? folder : "/tmp";
}

int test_write_bmp(const std::string& path, const std::vector<std::string>& rows) {
    const int height = static_cast<int>(rows.size());
    const int width = height ? static_cast<int>(rows[0].size()) : 0;
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
        SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 24, 0x0000ff, 0x00ff00, 0xff0000, 0),
        SDL_FreeSurface);
    if (!surface) return 0;
    auto* pixels = static_cast<Uint8*>(surface->pixels);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            Uint8 red = 0, green = 0, blue = 0;
            switch (rows[y][x]) {
            case '#': red = green = blue = 255; break;
            case 'g': red = green = blue = 128; break;
            case 'r': red = 200; break;
            default: break;
            }
            Uint8* pixel = pixels + y * surface->pitch + x * 3;
            pixel[0] = red;
            pixel[1] = green;
            pixel[2] = blue;
        }
    }
    return SDL_SaveBMP(surface.get(), path.c_str()) == 0;
}

int test_write_font(const std::string& path) {
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
        SDL_CreateRGBSurface(SDL_SWSURFACE, 160, 80, 24, 0x0000ff, 0x00ff00, 0xff0000, 0),
        SDL_FreeSurface);
    if (!surface) return 0;
    for (int code = 32; code < 127; code++) {
        SDL_Rect cell = {static_cast<Sint16>(code % 16 * 10), static_cast<Sint16>(code / 16 * 10),
                         10, 10};
        SDL_FillRect(surface.get(), &cell,
                     SDL_MapRGB(surface->format, static_cast<Uint8>(code * 2), 128,
                                static_cast<Uint8>(255 - code)));
    }
    return SDL_SaveBMP(surface.get(), path.c_str()) == 0;
}

bool test_console_shows(const char* text, int line_from_bottom) {
    std::unique_ptr<Font, decltype(&font_unload)> font(font_load("gfx/tessel-font.bmp", 10, 10),
                                                       font_unload);
    if (!font) return false;
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> expected(
        font_draw_text(font.get(), text), SDL_FreeSurface);
    if (!expected) return false;
    SDL_Surface* screen = graphics_manager_get_video_surface();
    const int was_active = console_is_active();
    console_activate();
    console_draw();
    if (!was_active) console_deactivate();
    const int top = screen->h - 24 - 12 * line_from_bottom;
    for (int y = 0; y < expected->h; y++)
        for (int x = 0; x < expected->w; x++)
            if (graphics_manager_get_pixel(screen, x, top + y) !=
                graphics_manager_get_pixel(expected.get(), x, y))
                return false;
    return true;
}

TemporaryFolder::TemporaryFolder() : path_(test_temporary_folder()) {
    char current[PATH_MAX];
    if (getcwd(current, sizeof current)) previous_ = current;
    EXPECT_EQ(chdir(path_.c_str()), 0);
}

TemporaryFolder::~TemporaryFolder() {
    if (!previous_.empty()) {
        EXPECT_EQ(chdir(previous_.c_str()), 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
