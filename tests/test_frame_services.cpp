#include "graphics.h"
#include "input.h"
#include "support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

SurfaceHolder surface_of_depth(int bits) {
    return SurfaceHolder(SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 3, bits, 0, 0, 0, 0),
                          SDL_FreeSurface);
}

class FrameServices : public ::testing::Test {
protected:
    void SetUp() override { test_open_window(); }
    void TearDown() override { test_close_window(); }
};

TEST_F(FrameServices, PixelsRoundTripAtEveryDepth) {
    struct Case {
        int bits;
        uint32_t pixel;
    };
    const Case cases[] = {{8, 0xab}, {16, 0xbeef}, {24, 0x030201}, {32, 0xdeadbeef}};
    for (const auto& c : cases) {
        SurfaceHolder surface = surface_of_depth(c.bits);
        ASSERT_TRUE(surface) << c.bits;
        graphics_manager_put_pixel(surface.get(), 3, 2, c.pixel);
        EXPECT_EQ(graphics_manager_get_pixel(surface.get(), 3, 2), c.pixel) << c.bits << " bits";
        EXPECT_EQ(graphics_manager_get_pixel(surface.get(), 2, 2), 0u) << c.bits << " bits";
    }
}

TEST_F(FrameServices, ThreeBytePixelsAreStoredLowestByteFirst) {
    SurfaceHolder surface = surface_of_depth(24);
    graphics_manager_put_pixel(surface.get(), 1, 1, 0x030201);
    const auto* bytes = static_cast<const Uint8*>(surface->pixels) + surface->pitch + 3;
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[2], 3);
}

TEST_F(FrameServices, AnUnknownPixelSizeIsNeitherWrittenNorRead) {
    SurfaceHolder surface = surface_of_depth(32);
    graphics_manager_put_pixel(surface.get(), 0, 0, 0x11223344);
    surface->format->BytesPerPixel = 5;
    graphics_manager_put_pixel(surface.get(), 0, 0, 0x55667788);
    EXPECT_EQ(graphics_manager_get_pixel(surface.get(), 0, 0), 0u);
    surface->format->BytesPerPixel = 4;
    EXPECT_EQ(graphics_manager_get_pixel(surface.get(), 0, 0), 0x11223344u);
}

TEST_F(FrameServices, TheWindowIs800By600AtTheDisplayDepth) {
    EXPECT_EQ(graphics_manager_get_screen_width(), 800);
    EXPECT_EQ(graphics_manager_get_screen_height(), 600);
    EXPECT_GE(graphics_manager_get_video_surface()->format->BitsPerPixel, 24);
}

TEST_F(FrameServices, CreatedSurfacesAreBlackInTheDisplayFormat) {
    SurfaceHolder surface(graphics_manager_create_surface(13, 7), SDL_FreeSurface);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->w, 13);
    EXPECT_EQ(surface->h, 7);
    const SDL_PixelFormat* display = graphics_manager_get_video_surface()->format;
    EXPECT_EQ(surface->format->BitsPerPixel, display->BitsPerPixel);
    EXPECT_EQ(surface->format->Rmask, display->Rmask);
    EXPECT_EQ(surface->format->Gmask, display->Gmask);
    EXPECT_EQ(surface->format->Bmask, display->Bmask);
    const uint32_t black = SDL_MapRGB(surface->format, 0, 0, 0);
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 13; x++) ASSERT_EQ(graphics_manager_get_pixel(surface.get(), x, y), black);
}

TEST_F(FrameServices, DrawingAtANegativePositionClipsAtTheScreenEdge) {
    SDL_Surface* screen = graphics_manager_get_video_surface();
    graphics_manager_clear_screen();
    SurfaceHolder red(graphics_manager_create_surface(10, 10), SDL_FreeSurface);
    SDL_FillRect(red.get(), nullptr, SDL_MapRGB(red->format, 255, 0, 0));
    graphics_manager_draw_surface_simple(red.get(), -5, -3);
    const uint32_t red_pixel = SDL_MapRGB(screen->format, 255, 0, 0);
    const uint32_t black = SDL_MapRGB(screen->format, 0, 0, 0);
    EXPECT_EQ(graphics_manager_get_pixel(screen, 0, 0), red_pixel);
    EXPECT_EQ(graphics_manager_get_pixel(screen, 4, 6), red_pixel);
    EXPECT_EQ(graphics_manager_get_pixel(screen, 5, 6), black);
    EXPECT_EQ(graphics_manager_get_pixel(screen, 4, 7), black);
    graphics_manager_draw_surface_simple(nullptr, 0, 0);
}

std::vector<std::string> calls;

// The window system may add events of its own; only ours are recorded.
void record(const char* who, const SDL_Event* event) {
    if (event->type == SDL_USEREVENT) calls.push_back(std::string(who) + ":" + std::to_string(event->user.code));
}
void first_callback(SDL_Event* event) { record("first", event); }
void second_callback(SDL_Event* event) { record("second", event); }

TEST_F(FrameServices, EveryEventReachesEveryCallbackInRegistrationOrder) {
    input_event_manager_setup();
    input_event_manager_register_callback(first_callback);
    input_event_manager_register_callback(second_callback);
    SDL_Event pending;
    while (SDL_PollEvent(&pending)) {
    }
    calls.clear();
    for (int code : {1, 2}) {
        SDL_Event event{};
        event.type = SDL_USEREVENT;
        event.user.code = code;
        ASSERT_EQ(SDL_PushEvent(&event), 0);
    }
    input_event_manager_update();
    std::vector<std::string> expected{"first:1", "second:1", "first:2", "second:2"};
    EXPECT_EQ(calls, expected);
    input_event_manager_quit();
}

}  // namespace
