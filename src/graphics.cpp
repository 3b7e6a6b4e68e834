#include "graphics.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int screen_width = 800;
constexpr int screen_height = 600;

SDL_Surface* video_surface = nullptr;
int convert_loaded_images = 1;

uint8_t* pixel_address(SDL_Surface* surface, int x, int y) {
    return static_cast<uint8_t*>(surface->pixels) + y * surface->pitch +
           x * surface->format->BytesPerPixel;
}

// A blit that SDL would do as a plain copy: one true-colour format on both
// sides, no colour key, and no alpha to apply (SDL ignores an opaque
// per-surface alpha on a surface without an alpha channel, as surfaces made in
// the display format carry). Locked surfaces and a surface onto itself are
// left to SDL, which refuses the one and copies the other with care for the
// overlap.
bool is_plain_copy(const SDL_Surface* source, const SDL_Surface* destination) {
    const SDL_PixelFormat* from = source->format;
    const SDL_PixelFormat* to = destination->format;
    const bool blends =
        (source->flags & SDL_SRCALPHA) && (from->alpha != SDL_ALPHA_OPAQUE || from->Amask != 0);
    return source != destination && !source->locked && !destination->locked &&
           !(source->flags & SDL_SRCCOLORKEY) && !blends && from->BytesPerPixel >= 2 &&
           from->BitsPerPixel == to->BitsPerPixel && from->BytesPerPixel == to->BytesPerPixel &&
           from->Rmask == to->Rmask && from->Gmask == to->Gmask && from->Bmask == to->Bmask &&
           from->Amask == to->Amask;
}

}  // namespace

int graphics_manager_setup() {
    video_surface = SDL_SetVideoMode(screen_width, screen_height, 0, 0);
    return video_surface != nullptr;
}

void graphics_manager_quit() {
    video_surface = nullptr;
    convert_loaded_images = 1;
}

void graphics_manager_update() { SDL_Flip(video_surface); }

void graphics_manager_clear_screen() {
    const Uint32 black = SDL_MapRGB(video_surface->format, 0, 0, 0);
    // On x86-64 SDL fills one pixel at a time, three times the cost of
    // copying the frame; black in a true-colour format is all zero bytes,
    // which memset writes many at a time. Like SDL_FillRect, only the clip
    // rectangle is filled.
    if (black != 0 || SDL_LockSurface(video_surface) != 0) {
        SDL_FillRect(video_surface, nullptr, black);
        return;
    }
    const SDL_Rect& clip = video_surface->clip_rect;
    const size_t row_bytes = size_t{clip.w} * video_surface->format->BytesPerPixel;
    for (int y = clip.y; y < clip.y + clip.h; y++)
        memset(pixel_address(video_surface, clip.x, y), 0, row_bytes);
    SDL_UnlockSurface(video_surface);
}

SDL_Surface* graphics_manager_get_video_surface() { return video_surface; }

int graphics_manager_get_screen_width() { return video_surface->w; }

int graphics_manager_get_screen_height() { return video_surface->h; }

void graphics_manager_put_pixel(SDL_Surface* surface, int x, int y, uint32_t pixel) {
    SDL_LockSurface(surface);
    uint8_t* address = pixel_address(surface, x, y);
    switch (surface->format->BytesPerPixel) {
    case 1:
        *address = static_cast<uint8_t>(pixel);
        break;
    case 2: {
        auto value = static_cast<uint16_t>(pixel);
        memcpy(address, &value, sizeof value);
        break;
    }
    case 3:
        // Lowest byte first, whatever the machine's byte order.
        address[0] = pixel & 0xff;
        address[1] = (pixel >> 8) & 0xff;
        address[2] = (pixel >> 16) & 0xff;
        break;
    case 4:
        memcpy(address, &pixel, sizeof pixel);
        break;
    default:
        break;
    }
    SDL_UnlockSurface(surface);
}

uint32_t graphics_manager_get_pixel(SDL_Surface* surface, int x, int y) {
    const uint8_t* address = pixel_address(surface, x, y);
    switch (surface->format->BytesPerPixel) {
    case 1:
        return *address;
    case 2: {
        uint16_t value;
        memcpy(&value, address, sizeof value);
        return value;
    }
    case 3:
        return address[0] | address[1] << 8 | address[2] << 16;
    case 4: {
        uint32_t value;
        memcpy(&value, address, sizeof value);
        return value;
    }
    default:
        return 0;
    }
}

SDL_Surface* graphics_manager_create_surface(int width, int height) {
    SDL_Surface* rgba = SDL_CreateRGBSurface(0, width, height, 32, 0x000000ff, 0x0000ff00,
                                             0x00ff0000, 0xff000000);
    if (!rgba) return nullptr;
    SDL_Surface* converted = SDL_ConvertSurface(rgba, video_surface->format, 0);
    SDL_FreeSurface(rgba);
    return converted;
}

SDL_Surface* graphics_manager_load_surface(const char* filename) {
    SDL_Surface* loaded = IMG_Load(filename);
    // SDL's own screen, not ours: converting needs a video mode that is still
    // set, and SDL_GetVideoSurface is safe to ask even after SDL_Quit.
    if (!loaded || !convert_loaded_images || !SDL_GetVideoSurface()) return loaded;
    SDL_Surface* converted =
        loaded->format->Amask ? SDL_DisplayFormatAlpha(loaded) : SDL_DisplayFormat(loaded);
    // The image as stored still draws right, only slower.
    if (!converted) return loaded;
    SDL_FreeSurface(loaded);
    return converted;
}

SDL_Surface* graphics_manager_load_surface_as_stored(const char* filename) {
    return IMG_Load(filename);
}

void graphics_manager_set_load_conversion(int convert) { convert_loaded_images = convert; }

int graphics_manager_blit(SDL_Surface* source, SDL_Rect* source_rect, SDL_Surface* destination,
                          SDL_Rect* destination_rect) {
    if (!source || !destination || !is_plain_copy(source, destination))
        return SDL_UpperBlit(source, source_rect, destination, destination_rect);
    SDL_Rect whole_destination = {0, 0, 0, 0};
    if (!destination_rect) destination_rect = &whole_destination;
    // SDL_UpperBlit's clipping, step for step, so that both give the same
    // rectangles: first to the source surface, then to the clip rectangle.
    int source_x = 0;
    int source_y = 0;
    int width = source->w;
    int height = source->h;
    if (source_rect) {
        source_x = source_rect->x;
        width = source_rect->w;
        if (source_x < 0) {
            width += source_x;
            destination_rect->x = static_cast<Sint16>(destination_rect->x - source_x);
            source_x = 0;
        }
        width = std::min(width, source->w - source_x);
        source_y = source_rect->y;
        height = source_rect->h;
        if (source_y < 0) {
            height += source_y;
            destination_rect->y = static_cast<Sint16>(destination_rect->y - source_y);
            source_y = 0;
        }
        height = std::min(height, source->h - source_y);
    }
    const SDL_Rect& clip = destination->clip_rect;
    const int cut_left = clip.x - destination_rect->x;
    if (cut_left > 0) {
        width -= cut_left;
        destination_rect->x = static_cast<Sint16>(destination_rect->x + cut_left);
        source_x += cut_left;
    }
    const int cut_right = destination_rect->x + width - clip.x - clip.w;
    if (cut_right > 0) width -= cut_right;
    const int cut_top = clip.y - destination_rect->y;
    if (cut_top > 0) {
        height -= cut_top;
        destination_rect->y = static_cast<Sint16>(destination_rect->y + cut_top);
        source_y += cut_top;
    }
    const int cut_bottom = destination_rect->y + height - clip.y - clip.h;
    if (cut_bottom > 0) height -= cut_bottom;
    if (width <= 0 || height <= 0) {
        destination_rect->w = destination_rect->h = 0;
        return 0;
    }
    destination_rect->w = static_cast<Uint16>(width);
    destination_rect->h = static_cast<Uint16>(height);
    if (SDL_LockSurface(source) != 0) return -1;
    if (SDL_LockSurface(destination) != 0) {
        SDL_UnlockSurface(source);
        return -1;
    }
    const size_t row_bytes = size_t(width) * source->format->BytesPerPixel;
    for (int row = 0; row < height; row++)
        memcpy(pixel_address(destination, destination_rect->x, destination_rect->y + row),
               pixel_address(source, source_x, source_y + row), row_bytes);
    SDL_UnlockSurface(destination);
    SDL_UnlockSurface(source);
    return 0;
}

void graphics_manager_draw_surface_simple(SDL_Surface* surface, int x, int y) {
    if (!surface) return;
    SDL_Rect destination = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    graphics_manager_blit(surface, nullptr, video_surface, &destination);
}
