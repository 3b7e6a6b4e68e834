#include "support.h"

#include "graphics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

int test_start_video() {
    // Otherwise a refused X connection makes SDL fall back to a text-mode
    // driver, whose pixels are not the display's.
    setenv("SDL_VIDEODRIVER", "x11", 0);
    for (int attempt = 0; attempt < 20; attempt++) {
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return 1;
        SDL_Delay(25);
    }
    return 0;
}

// The X client library keeps a few strings for the life of the process; the
// leak checker of the sanitizer build is told to let them be.
extern "C" const char* __lsan_default_suppressions() { return "leak:libX11.so\n"; }

void test_open_window() {
    ASSERT_TRUE(test_start_video()) << SDL_GetError();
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

std::vector<std::string> test_blank_rows(int width, int height) {
    return std::vector<std::string>(static_cast<size_t>(height),
                                    std::string(static_cast<size_t>(width), '.'));
}

std::string test_write_map(const std::vector<std::string>& description, int picture_width,
                           int picture_height) {
    const std::string name = test_temporary_folder() + "/map";
    if (!test_write_bmp(name + ".bmp", test_blank_rows(picture_width, picture_height))) return "";
    if (!test_write_bmp(name + "-description.bmp", description)) return "";
    return name;
}

void test_remove_map(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(name).parent_path();
    // Only a folder of our own: test_temporary_folder falls back to /tmp.
    if (folder.string().rfind("/tmp/skarvo-test-", 0) != 0) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
