/*
 * Tests the frame-level services: pixel reading and writing at each pixel size, the window's size
 * and depth, surface creation, clipped drawing, a blit checked pixel for pixel against
 * SDL_UpperBlit, screen clearing, and the dispatch of queued events to registered callbacks. Every
 * test opens the window in SetUp and closes it in TearDown, so each one starts from a fresh video
 * surface. Many results are compared against what SDL itself produces on an identical surface, so
 * the expected values come from SDL and not from this file.
 */
#include "graphics.h"
#include "input.h"
#include "support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Makes a 4 by 3 software surface of the given depth. Zero masks leave the channel layout to SDL,
// so only the pixel size is fixed.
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
    // Each value fills exactly the bytes of its pixel size (1, 2, 3 and 4 bytes), so a byte that
    // is dropped or misplaced changes the value read back.
    const Case cases[] = {{8, 0xab}, {16, 0xbeef}, {24, 0x030201}, {32, 0xdeadbeef}};
    for (const auto& c : cases) {
        SurfaceHolder surface = surface_of_depth(c.bits);
        ASSERT_TRUE(surface) << c.bits;
        // (3, 2) is the last pixel of the 4 by 3 surface, so a write that runs past the pixel
        // would leave the surface's memory.
        graphics_manager_put_pixel(surface.get(), 3, 2, c.pixel);
        EXPECT_EQ(graphics_manager_get_pixel(surface.get(), 3, 2), c.pixel) << c.bits << " bits";
        // The pixel to the left must still read 0, which shows the write stayed inside its own
        // bytes; the test relies on a new surface starting out zeroed.
        EXPECT_EQ(graphics_manager_get_pixel(surface.get(), 2, 2), 0u) << c.bits << " bits";
    }
}

TEST_F(FrameServices, ThreeBytePixelsAreStoredLowestByteFirst) {
    SurfaceHolder surface = surface_of_depth(24);
    graphics_manager_put_pixel(surface.get(), 1, 1, 0x030201);
    // One pitch down reaches row 1, and three bytes on reaches pixel 1 at 3 bytes per pixel; the
    // expected order 1, 2, 3 is set by the test and does not depend on the host.
    const auto* bytes = static_cast<const Uint8*>(surface->pixels) + surface->pitch + 3;
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[2], 3);
}

TEST_F(FrameServices, AnUnknownPixelSizeIsNeitherWrittenNorRead) {
    SurfaceHolder surface = surface_of_depth(32);
    graphics_manager_put_pixel(surface.get(), 0, 0, 0x11223344);
    // Pretending the pixel size is 5 must make the write a no-op and the read return 0; restoring
    // 4 shows that the earlier value 0x11223344 survived.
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
    // The depth and all three masks must match, so a blit from such a surface to the screen needs
    // no conversion.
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
    // The 10 by 10 square at (-5, -3) is clipped to screen pixels 0 to 4 across and 0 to 6 down;
    // (5, 6) and (4, 7) lie just beyond that corner and must stay black.
    graphics_manager_draw_surface_simple(red.get(), -5, -3);
    const uint32_t red_pixel = SDL_MapRGB(screen->format, 255, 0, 0);
    const uint32_t black = SDL_MapRGB(screen->format, 0, 0, 0);
    EXPECT_EQ(graphics_manager_get_pixel(screen, 0, 0), red_pixel);
    EXPECT_EQ(graphics_manager_get_pixel(screen, 4, 6), red_pixel);
    EXPECT_EQ(graphics_manager_get_pixel(screen, 5, 6), black);
    EXPECT_EQ(graphics_manager_get_pixel(screen, 4, 7), black);
    // A null surface is passed on purpose; the call must return without crashing.
    graphics_manager_draw_surface_simple(nullptr, 0, 0);
}

// A surface in the display's format whose every pixel differs from its
// neighbours, so that a copy from a wrong place shows.
SurfaceHolder patterned_surface(int width, int height, int seed) {
    SurfaceHolder surface(graphics_manager_create_surface(width, height), SDL_FreeSurface);
    // If creation fails, the empty holder is returned, and callers check it before use.
    if (!surface) return surface;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            graphics_manager_put_pixel(
                surface.get(), x, y,
                SDL_MapRGB(surface->format, (x * 7 + seed) & 255, (y * 13 + seed) & 255,
                           (x * y + seed) & 255));
    return surface;
}

// Formats a rectangle as text so that a mismatch in any of its four fields prints all of them.
std::string rect_text(const SDL_Rect& rect) {
    return "{" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", " +
           std::to_string(rect.w) + ", " + std::to_string(rect.h) + "}";
}

// The first pixel at which two surfaces of one size and format differ, or
// an empty text.
std::string first_difference(SDL_Surface* expected, SDL_Surface* actual) {
    for (int y = 0; y < expected->h; y++)
        for (int x = 0; x < expected->w; x++) {
            // Reads the raw pixel values, so the two surfaces must share a format for the
            // comparison to mean anything.
            const uint32_t want = graphics_manager_get_pixel(expected, x, y);
            const uint32_t got = graphics_manager_get_pixel(actual, x, y);
            if (want != got)
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): expected " +
                       std::to_string(want) + ", got " + std::to_string(got);
        }
    return "";
}

// graphics_manager_blit must leave what SDL_UpperBlit leaves: the pixels, the
// clipped destination rectangle and the result, whether it copies itself
// (one format, nothing to blend) or hands the blit to SDL.
TEST_F(FrameServices, BlitMatchesSdlsBlit) {
    // display is the plain case, where the source already has the destination's format. keyed sets
    // a colour key, translucent sets surface alpha, and stored_24_bits converts the source to
    // another format; each of these gives the blit something to do beyond a plain copy.
    enum class Source { display, keyed, translucent, stored_24_bits };
    struct Case {
        const char* name;
        Source source;
        bool whole_source;
        SDL_Rect source_rect;
        SDL_Rect destination_rect;
        SDL_Rect clip;
    };
    const SDL_Rect whole = {0, 0, 64, 48};
    const Case cases[] = {
        {"whole source inside", Source::display, true, {}, {5, 4, 0, 0}, whole},
        {"part of the source", Source::display, false, {3, 2, 10, 7}, {20, 9, 0, 0}, whole},
        {"source left of and above its surface", Source::display, false, {-4, -3, 12, 9},
         {10, 10, 0, 0}, whole},
        {"source beyond its surface", Source::display, false, {25, 15, 30, 30}, {0, 0, 0, 0},
         whole},
        {"source wholly outside", Source::display, false, {40, 0, 5, 5}, {0, 0, 0, 0}, whole},
        {"destination off the top left", Source::display, true, {}, {-7, -5, 0, 0}, whole},
        {"destination off the bottom right", Source::display, true, {}, {50, 40, 0, 0}, whole},
        {"destination wholly outside", Source::display, true, {}, {70, 10, 0, 0}, whole},
        {"clip rectangle on all sides", Source::display, true, {}, {2, 3, 0, 0},
         {10, 12, 15, 8}},
        {"empty clip rectangle", Source::display, true, {}, {2, 3, 0, 0}, {10, 12, 0, 0}},
        {"empty source rectangle", Source::display, false, {3, 3, 0, 5}, {1, 1, 0, 0}, whole},
        {"colour key", Source::keyed, true, {}, {-3, 6, 0, 0}, {0, 5, 64, 30}},
        {"surface alpha", Source::translucent, false, {2, 2, 20, 20}, {30, 30, 0, 0}, whole},
        {"other format", Source::stored_24_bits, true, {}, {12, -2, 0, 0}, whole},
    };
    for (const auto& c : cases) {
        SurfaceHolder source = patterned_surface(30, 20, 1);
        ASSERT_TRUE(source) << c.name;
        if (c.source == Source::keyed)
            SDL_SetColorKey(source.get(), SDL_SRCCOLORKEY,
                            graphics_manager_get_pixel(source.get(), 2, 0));
        if (c.source == Source::translucent) SDL_SetAlpha(source.get(), SDL_SRCALPHA, 100);
        // The temporary 24-bit surface lives until the end of the statement, so its format is
        // still valid while the conversion reads it.
        if (c.source == Source::stored_24_bits)
            source.reset(SDL_ConvertSurface(source.get(),
                                            surface_of_depth(24)->format, SDL_SWSURFACE));
        ASSERT_TRUE(source) << c.name;
        SurfaceHolder by_sdl = patterned_surface(64, 48, 90);
        SurfaceHolder by_us = patterned_surface(64, 48, 90);
        ASSERT_TRUE(by_sdl && by_us) << c.name;
        // Both destinations start from the same pattern with seed 90 and the same clip rectangle,
        // so any difference afterwards comes from the two blits.
        SDL_Rect clip = c.clip;
        SDL_SetClipRect(by_sdl.get(), &clip);
        SDL_SetClipRect(by_us.get(), &clip);
        // Each blit gets its own copies of the rectangles, because SDL_UpperBlit writes the
        // clipped result back into the destination rectangle, and a shared rectangle would feed
        // one call's output into the other.
        SDL_Rect sdl_source = c.source_rect, our_source = c.source_rect;
        SDL_Rect sdl_destination = c.destination_rect, our_destination = c.destination_rect;
        const int sdl_result = SDL_UpperBlit(source.get(), c.whole_source ? nullptr : &sdl_source,
                                             by_sdl.get(), &sdl_destination);
        const int our_result = graphics_manager_blit(
            source.get(), c.whole_source ? nullptr : &our_source, by_us.get(), &our_destination);
        EXPECT_EQ(our_result, sdl_result) << c.name;
        EXPECT_EQ(rect_text(our_destination), rect_text(sdl_destination)) << c.name;
        EXPECT_EQ(first_difference(by_sdl.get(), by_us.get()), "") << c.name;
    }
}

TEST_F(FrameServices, BlitWithoutDestinationRectangleStartsAtTheCorner) {
    SurfaceHolder source = patterned_surface(30, 20, 1);
    SurfaceHolder by_sdl = patterned_surface(64, 48, 90);
    SurfaceHolder by_us = patterned_surface(64, 48, 90);
    // The source rectangle starts 2 pixels left of the source surface and runs past its 20-pixel
    // height, so both edges are clipped before the copy lands at (0, 0).
    SDL_Rect sdl_source = {-2, 4, 20, 30}, our_source = sdl_source;
    EXPECT_EQ(graphics_manager_blit(source.get(), &our_source, by_us.get(), nullptr),
              SDL_UpperBlit(source.get(), &sdl_source, by_sdl.get(), nullptr));
    EXPECT_EQ(first_difference(by_sdl.get(), by_us.get()), "");
}

// Only the clip rectangle turns black, as with SDL_FillRect.
TEST_F(FrameServices, ClearingBlackensTheClipRectangle) {
    SDL_Surface* screen = graphics_manager_get_video_surface();
    struct Case {
        SDL_Rect clip;
    };
    const Case cases[] = {{{0, 0, 800, 600}}, {{10, 588, 790, 12}}, {{799, 0, 1, 600}},
                          {{100, 100, 0, 0}}};
    for (const auto& c : cases) {
        SurfaceHolder expected = patterned_surface(800, 600, 3);
        ASSERT_TRUE(expected);
        // Removes the clip first, so the pattern covers the whole screen before the clip under
        // test is applied.
        SDL_SetClipRect(screen, nullptr);
        SDL_BlitSurface(expected.get(), nullptr, screen, nullptr);
        SDL_Rect clip = c.clip;
        SDL_SetClipRect(screen, &clip);
        SDL_SetClipRect(expected.get(), &clip);
        // SDL_FillRect with a null rectangle fills only the clip rectangle, which gives the
        // expected image. The last case, a 0 by 0 clip, must leave the screen unchanged.
        graphics_manager_clear_screen();
        SDL_FillRect(expected.get(), nullptr, SDL_MapRGB(expected->format, 0, 0, 0));
        // Drops the screen's clip again, so the next case and the later tests start from the full
        // screen.
        SDL_SetClipRect(screen, nullptr);
        EXPECT_EQ(first_difference(expected.get(), screen), "") << rect_text(c.clip);
    }
}

std::vector<std::string> calls;

// The window system may add events of its own; only ours are recorded.
void record(const char* who, const SDL_Event* event) {
    // Each entry records the callback's name and the event's code, for example "first:1".
    if (event->type == SDL_USEREVENT) calls.push_back(std::string(who) + ":" + std::to_string(event->user.code));
}
void first_callback(SDL_Event* event) { record("first", event); }
void second_callback(SDL_Event* event) { record("second", event); }

TEST_F(FrameServices, EveryEventReachesEveryCallbackInRegistrationOrder) {
    input_event_manager_setup();
    input_event_manager_register_callback(first_callback);
    input_event_manager_register_callback(second_callback);
    SDL_Event pending;
    // Drains the events already queued, so the single update below handles only the two events
    // pushed next.
    while (SDL_PollEvent(&pending)) {
    }
    calls.clear();
    for (int code : {1, 2}) {
        SDL_Event event{};
        event.type = SDL_USEREVENT;
        event.user.code = code;
        ASSERT_EQ(SDL_PushEvent(&event), 0);
    }
    // One update must deliver both events. The expected order shows that each event goes through
    // every callback before the next event is handled.
    input_event_manager_update();
    std::vector<std::string> expected{"first:1", "second:1", "first:2", "second:2"};
    EXPECT_EQ(calls, expected);
    input_event_manager_quit();
}

}  // namespace
