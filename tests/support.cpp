/*
 * Fixtures and probes for the tests: starting SDL video on an X11 display, reading pixel colours
 * back, writing BMP maps and a self-describing font, reading text off the screen through that
 * font, scoped temporary folders, and stepping two ENet hosts on loopback. The font writer and the
 * glyph reader share one encoding, so text drawn with the test font can be read back code by code.
 * test_write_map puts both map files in a folder of its own, which test_remove_map deletes only
 * when its path carries the test prefix.
 */
#include "support.h"

#include "console.h"
#include "graphics.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

void test_hold_display() {
    // Looked up at run time, so the tests need no X11 headers or link flags.
    static void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    // Static, so a connection opened here stays open until the program ends.
    static void* display = nullptr;
    // Nothing to do once a display is held or when the library cannot be loaded; a failed open is
    // tried again on the next call.
    if (display || !xlib) return;
    using OpenDisplay = void* (*)(const char* name);
    auto open_display = reinterpret_cast<OpenDisplay>(dlsym(xlib, "XOpenDisplay"));
    if (open_display) display = open_display(nullptr);
}

int test_start_video() {
    test_hold_display();
    // The last argument 0 keeps a driver already named in the environment.
    setenv("SDL_VIDEODRIVER", "x11", 0);
    return SDL_Init(SDL_INIT_VIDEO) == 0;
}

void test_open_window() {
    ASSERT_TRUE(test_start_video()) << SDL_GetError();
    ASSERT_TRUE(graphics_manager_setup()) << SDL_GetError();
}

void test_close_window() {
    graphics_manager_quit();
    SDL_Quit();
}

std::ostream& operator<<(std::ostream& out, const Colour& colour) {
    return out << "rgb(" << colour.r << ", " << colour.g << ", " << colour.b << ")";
}

Colour colour_at(SDL_Surface* surface, int x, int y) {
    Uint8 r, g, b;
    SDL_GetRGB(graphics_manager_get_pixel(surface, x, y), surface->format, &r, &g, &b);
    return {r, g, b};
}

Colour screen_colour(int x, int y) { return colour_at(graphics_manager_get_video_surface(), x, y); }

std::string test_temporary_folder() {
    // mkdtemp rewrites the X characters in place, so the pattern must be a writable array, not a
    // literal.
    char pattern[] = "/tmp/skarvo-test-XXXXXX";
    const char* folder = mkdtemp(pattern);
    // On failure the shared /tmp is returned, which test_remove_map then refuses to delete.
    return folder ? folder : "/tmp";
}

int test_write_bmp(const std::string& path, const std::vector<std::string>& rows) {
    const int height = static_cast<int>(rows.size());
    // The width comes from the first row, so every row must be at least that long.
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
            // Rows are pitch bytes apart, which may be more than width times 3 because of padding;
            // within a row each pixel takes 3 bytes.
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

namespace {

constexpr int bits_per_glyph = 8;

enum class Shade { black, white, grey, other };

Shade shade_at(SDL_Surface* surface, int x, int y) {
    Uint8 red, green, blue;
    SDL_LockSurface(surface);
    SDL_GetRGB(graphics_manager_get_pixel(surface, x, y), surface->format, &red, &green, &blue);
    SDL_UnlockSurface(surface);
    if (red == 0 && green == 0 && blue == 0) return Shade::black;
    if (red == 255 && green == 255 && blue == 255) return Shade::white;
    if (red == 128 && green == 128 && blue == 128) return Shade::grey;
    return Shade::other;
}

}  // namespace

int test_write_font_bmp(const std::string& path, int cell_rows) {
    std::vector<std::string> rows(cell_rows * test_font_cell,
                                  std::string(16 * test_font_cell, '.'));
    for (int code = 0; code < 16 * cell_rows; code++) {
        const int left = code % 16 * test_font_cell;
        const int top = code / 16 * test_font_cell;
        for (int bit = 0; bit < bits_per_glyph; bit++)
            rows[top + ((code >> bit & 1) ? 0 : 1)][left + bit] = '#';
        // The grey corner tells a real cell from any other pattern of white pixels.
        rows[top + test_font_cell - 1][left + test_font_cell - 1] = 'g';
    }
    return test_write_bmp(path, rows);
}

int test_read_glyph(SDL_Surface* surface, int x, int y) {
    if (x < 0 || y < 0 || x + test_font_cell > surface->w || y + test_font_cell > surface->h)
        return -2;
    int code = 0, white = 0, grey = 0, black = 0;
    for (int row = 0; row < test_font_cell; row++) {
        for (int column = 0; column < test_font_cell; column++) {
            switch (shade_at(surface, x + column, y + row)) {
            case Shade::black: black++; break;
            case Shade::grey:
                // Grey counts only at the corner; grey elsewhere fits no count, so the black total
                // falls short and the cell is rejected below.
                grey += row == test_font_cell - 1 && column == test_font_cell - 1;
                break;
            case Shade::white:
                // White is counted only in the bit area; white anywhere else is likewise caught by
                // the black total.
                if (column < bits_per_glyph && row < 2) {
                    white++;
                    if (row == 0) code |= 1 << column;
                }
                break;
            case Shade::other: break;
            }
        }
    }
    if (black == test_font_cell * test_font_cell) return -1;
    // A true glyph: one white pixel in each of the bit columns, the grey
    // corner, and black everywhere else.
    const int expected_black = test_font_cell * test_font_cell - bits_per_glyph - 1;
    // With the 10 pixel cell: 8 white, 1 grey and 100 - 8 - 1 = 91 black.
    if (white != bits_per_glyph || grey != 1 || black != expected_black) return -2;
    // Eight whites could still sit two in one column; each column must be white in exactly one of
    // its two rows.
    for (int column = 0; column < bits_per_glyph; column++)
        if ((shade_at(surface, x + column, y) == Shade::white) ==
            (shade_at(surface, x + column, y + 1) == Shade::white))
            return -2;
    return code;
}

std::string test_read_text(SDL_Surface* surface, int x, int y) {
    std::string text;
    for (; x + test_font_cell <= surface->w; x += test_font_cell) {
        const int code = test_read_glyph(surface, x, y);
        if (code == -1) break;
        text += code >= 0 ? static_cast<char>(code) : '?';
    }
    return text;
}

bool test_console_shows(const std::string& text, int line_from_bottom) {
    SDL_Surface* screen = graphics_manager_get_video_surface();
    const int was_active = console_is_active();
    // Drawing needs an active console; the previous state is put back afterwards.
    console_activate();
    console_draw();
    if (!was_active) console_deactivate();
    return test_read_text(screen, 0, screen->h - 24 - 12 * line_from_bottom) == text;
}

TemporaryFolder::TemporaryFolder() : path_(test_temporary_folder()) {
    char current[PATH_MAX];
    // If the current folder cannot be read, previous_ stays empty and the destructor leaves the
    // working folder as it is.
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

ENetHost* test_enet_host_listen(size_t peers) {
    ENetAddress address;
    if (enet_address_set_host(&address, "127.0.0.1") != 0) return nullptr;
    address.port = 0;
    return enet_host_create(&address, peers, 0, 0, 0);
}

namespace {

void test_enet_service(ENetHost* host, const TestEnetHandler& handler) {
    if (!host) return;
    if (!handler) {
        // Without an event record, enet_host_service still sends and receives but hands out no
        // events.
        enet_host_service(host, nullptr, 0);
        return;
    }
    ENetEvent event;
    // A zero timeout drains what has already arrived and returns as soon as nothing is left.
    while (enet_host_service(host, &event, 0) > 0) {
        handler(event);
        // The packet is destroyed right after the handler, so a handler must copy any data it
        // keeps.
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
}

}  // namespace

bool test_enet_pump(ENetHost* a, const TestEnetHandler& on_a, ENetHost* b,
                    const TestEnetHandler& on_b, const std::function<bool()>& done) {
    // Loopback datagrams are queued by the time sendto returns, so a few
    // rounds suffice; the bound only stops a test that went wrong.
    for (int round = 0; round < 20000 && !done(); round++) {
        test_enet_service(a, on_a);
        test_enet_service(b, on_b);
    }
    return done();
}
