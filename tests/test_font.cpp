#include "font.h"

#include "graphics.h"
#include "support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using SurfaceHandle = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

std::string font_path;

class FontTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test_open_window();
        // Cells for all 256 byte values, so a byte from 128 to 255 would find
        // a glyph if it were taken as unsigned.
        font_path = test_temporary_folder() + "/font.bmp";
        ASSERT_TRUE(test_write_font_bmp(font_path, 16));
    }
    static void TearDownTestSuite() { test_close_window(); }

    void SetUp() override {
        font = font_load(font_path.c_str(), test_font_cell, test_font_cell);
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override { font_unload(font); }

    Font* font = nullptr;
};

Uint32 rgb_at(SDL_Surface* surface, int x, int y) {
    Uint8 red, green, blue;
    SDL_LockSurface(surface);
    SDL_GetRGB(graphics_manager_get_pixel(surface, x, y), surface->format, &red, &green, &blue);
    SDL_UnlockSurface(surface);
    return red << 16 | green << 8 | blue;
}

TEST_F(FontTest, LoadKeepsTheCellSize) {
    EXPECT_EQ(font->width, 10);
    EXPECT_EQ(font->height, 10);
    ASSERT_NE(font->surface, nullptr);
    EXPECT_EQ(font->surface->w, 160);
    EXPECT_EQ(font->surface->h, 160);
}

TEST_F(FontTest, MissingImageGivesNullAndUnloadAcceptsNull) {
    EXPECT_EQ(font_load((font_path + ".missing").c_str(), 10, 10), nullptr);
    font_unload(nullptr);
}

// The rendered cell is the font image's cell, pixel for pixel.
TEST_F(FontTest, GlyphComesFromItsSourceCell) {
    struct Case {
        const char* text;
        int source_x;
        int source_y;
    };
    const Case cases[] = {
        {"A", 10, 40}, {"_", 150, 50}, {" ", 0, 20}, {"0", 0, 30}, {"\x7f", 150, 70}};
    for (const auto& c : cases) {
        SurfaceHandle rendered(font_draw_text(font, c.text), SDL_FreeSurface);
        ASSERT_NE(rendered, nullptr) << c.text;
        ASSERT_EQ(rendered->w, 10) << c.text;
        ASSERT_EQ(rendered->h, 10) << c.text;
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 10; x++)
                ASSERT_EQ(rgb_at(rendered.get(), x, y),
                          rgb_at(font->surface, c.source_x + x, c.source_y + y))
                    << "text \"" << c.text << "\" pixel (" << x << ", " << y << ")";
    }
}

// One cell per byte; bytes 128 to 255 leave their cell black (-1).
TEST_F(FontTest, RendersOneCellPerByteTable) {
    struct Case {
        std::string text;
        std::vector<int> cells;
    };
    const Case cases[] = {
        {"", {}},
        {"Hi!", {'H', 'i', '!'}},
        {{'A', '\xc8', 'B'}, {'A', -1, 'B'}},
        {"\x80", {-1}},
        {{'\xff', 'z'}, {-1, 'z'}},
        {{'a', '\x8f', '\x90', 'b'}, {'a', -1, -1, 'b'}},
        {"\x01\x7f", {1, 127}},
    };
    for (const auto& c : cases) {
        const int expected_width = static_cast<int>(c.text.size()) * 10;
        EXPECT_EQ(font_get_text_width(font, c.text.c_str()), expected_width)
            << '"' << c.text << '"';
        SurfaceHandle rendered(font_draw_text(font, c.text.c_str()), SDL_FreeSurface);
        ASSERT_NE(rendered, nullptr) << '"' << c.text << '"';
        EXPECT_EQ(rendered->w, expected_width) << '"' << c.text << '"';
        EXPECT_EQ(rendered->h, 10) << '"' << c.text << '"';
        std::vector<int> cells;
        for (int x = 0; x + 10 <= rendered->w; x += 10)
            cells.push_back(test_read_glyph(rendered.get(), x, 0));
        EXPECT_EQ(cells, c.cells) << '"' << c.text << '"';
    }
}

// Cells are copied only as far as they lie inside a smaller image.
TEST_F(FontTest, CellsOutsideASmallerImageStayBlack) {
    std::vector<std::string> rows(25, std::string(25, '.'));
    rows[24][24] = rows[20][15] = '#';
    const std::string small_path = test_temporary_folder() + "/small.bmp";
    ASSERT_TRUE(test_write_bmp(small_path, rows));
    Font* small = font_load(small_path.c_str(), 10, 10);
    ASSERT_NE(small, nullptr);
    // Code 18 (column 2, row 1) and code 34 (column 2, row 2) lie half inside
    // the 25 by 25 image, code 15 wholly outside, code 33 (column 1, row 2)
    // three-quarters inside.
    SurfaceHandle rendered(font_draw_text(small, "\x12\x22\x0f\x21"), SDL_FreeSurface);
    ASSERT_NE(rendered, nullptr);
    std::vector<std::pair<int, int>> white;
    for (int y = 0; y < rendered->h; y++)
        for (int x = 0; x < rendered->w; x++)
            if (rgb_at(rendered.get(), x, y) == 0xffffff) white.emplace_back(x, y);
    // Image pixel (15, 20) is pixel (5, 0) of code 33, the fourth cell;
    // (24, 24) is pixel (4, 4) of code 34, the second.
    const std::vector<std::pair<int, int>> expected{{35, 0}, {14, 4}};
    EXPECT_EQ(white, expected);
    font_unload(small);
}

}  // namespace
