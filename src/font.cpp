/*
 * Loads a bitmap font image and renders text by copying one fixed-size cell per byte from it into
 * a new surface that is as wide as the text and one cell high.
 */
#include "font.h"

#include "graphics.h"

#include <cstdlib>
#include <cstring>

Font* font_load(const char* filename, int width, int height) {
    auto* font = static_cast<Font*>(calloc(1, sizeof(Font)));
    if (!font) return nullptr;
    font->surface = graphics_manager_load_surface(filename);
    // If the image cannot be read the font is freed again, so a null result leaves nothing behind.
    if (!font->surface) {
        free(font);
        return nullptr;
    }
    font->width = width;
    font->height = height;
    return font;
}

void font_unload(Font* font) {
    if (!font) return;
    SDL_FreeSurface(font->surface);
    free(font);
}

int font_get_text_width(const Font* font, const char* text) {
    // Counts bytes, not characters, since each byte takes one cell.
    return static_cast<int>(strlen(text)) * font->width;
}

SDL_Surface* font_draw_text(const Font* font, const char* text) {
    SDL_Surface* target =
        graphics_manager_create_surface(font_get_text_width(font, text), font->height);
    if (!target) return nullptr;
    for (int i = 0; text[i] != '\0'; i++) {
        // Bytes 128 to 255 count as negative codes: their cell lies left of
        // or above the image, the blit clips it away and the cell stays black.
        const int code = static_cast<signed char>(text[i]);
        // With 10-pixel cells, code 65 comes from column 1, row 4, that is from (10, 40), and
        // lands at x = i * 10.
        SDL_Rect source = {static_cast<Sint16>(code % 16 * font->width),
                           static_cast<Sint16>(code / 16 * font->height),
                           static_cast<Uint16>(font->width), static_cast<Uint16>(font->height)};
        SDL_Rect destination = {static_cast<Sint16>(i * font->width), 0,
                                static_cast<Uint16>(font->width),
                                static_cast<Uint16>(font->height)};
        SDL_BlitSurface(font->surface, &source, target, &destination);
    }
    return target;
}
