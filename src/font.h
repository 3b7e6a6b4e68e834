// A fixed-cell bitmap font: 16 glyphs a row, the glyph of code c at column
// c % 16 and row c / 16.
#pragma once

#include "structs.h"

// Loads the image and keeps the cell size; null when the image cannot be read
// or memory runs out. Released by font_unload, which accepts null.
Font* font_load(const char* filename, int width, int height);
void font_unload(Font* font);

int font_get_text_width(const Font* font, const char* text);

// The text rendered one cell per byte into a new surface that the caller
// frees with SDL_FreeSurface; null when it cannot be created.
SDL_Surface* font_draw_text(const Font* font, const char* text);
