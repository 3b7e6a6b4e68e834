#include "font.h"

Font* font_load(const char*, int, int) { return nullptr; }
void font_unload(Font*) {}
int font_get_text_width(const Font*, const char*) { return 0; }
SDL_Surface* font_draw_text(const Font*, const char*) { return nullptr; }
