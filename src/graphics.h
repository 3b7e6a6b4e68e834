// The window's display surface and the few drawing services on top of SDL.
#pragma once

#include <SDL.h>

#include <cstdint>

// Opens the 800 by 600 window at the display's depth. Returns 0 (after SDL
// has said why through SDL_GetError) when the mode cannot be set.
int graphics_manager_setup();
void graphics_manager_quit();

// Shows the finished frame.
void graphics_manager_update();
void graphics_manager_clear_screen();

SDL_Surface* graphics_manager_get_video_surface();
int graphics_manager_get_screen_width();
int graphics_manager_get_screen_height();

// Single pixel access; x and y must lie inside the surface. Pixel values are
// already mapped for the surface's format.
void graphics_manager_put_pixel(SDL_Surface* surface, int x, int y, uint32_t pixel);
uint32_t graphics_manager_get_pixel(SDL_Surface* surface, int x, int y);

// A black surface of the given size in the display's pixel format, or null.
// The caller frees it with SDL_FreeSurface.
SDL_Surface* graphics_manager_create_surface(int width, int height);

// An image file (PNG or BMP) ready to be drawn, or null when it cannot be
// read. While a window is open it comes in the display's pixel format, with
// per-pixel alpha when the file has an alpha channel, so that drawing it
// copies pixels instead of converting each one on every blit; without a
// window, or when the conversion fails, it comes as the file holds it. The
// caller frees it with SDL_FreeSurface.
SDL_Surface* graphics_manager_load_surface(const char* filename);

// An image file exactly as the file holds it, for reading its pixels; null
// when it cannot be read. The caller frees it with SDL_FreeSurface.
SDL_Surface* graphics_manager_load_surface_as_stored(const char* filename);

// Whether graphics_manager_load_surface converts (1, the starting state, and
// again after graphics_manager_quit) or gives images as stored (0), so that
// tests can draw a frame both ways. The screen shows the same either way but
// for a step of rounding where an image with an alpha channel is blended;
// only the cost of drawing differs.
void graphics_manager_set_load_conversion(int convert);

// SDL_UpperBlit with the same arguments, clipping and result; a blit between
// surfaces of one true-colour format without colour key or alpha is copied
// row by row through the cache, where SDL's copy streams past it and costs
// twice as much.
int graphics_manager_blit(SDL_Surface* source, SDL_Rect* source_rect, SDL_Surface* destination,
                          SDL_Rect* destination_rect);

// Blits the whole surface with its top-left corner at (x, y); SDL clips at
// the screen's edges. A null surface draws nothing.
void graphics_manager_draw_surface_simple(SDL_Surface* surface, int x, int y);
