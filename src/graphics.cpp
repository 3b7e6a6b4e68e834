#include "graphics.h"

#include <SDL_image.h>

#include <cstring>

namespace {

constexpr int screen_width = 800;
constexpr int screen_height = 600;

SDL_Surface* video_surface = nullptr;

uint8_t* pixel_address(SDL_Surface* surface, int x, int y) {
    return static_cast<uint8_t*>(surface->pixels) + y * surface->pitch +
           x * surface->format->BytesPerPixel;
}

}  // namespace

int graphics_manager_setup() {
    video_surface = SDL_SetVideoMode(screen_width, screen_height, 0, 0);
    return video_surface != nullptr;
}

void graphics_manager_quit() { video_surface = nullptr; }

void graphics_manager_update() { SDL_Flip(video_surface); }

void graphics_manager_clear_screen() {
    SDL_FillRect(video_surface, nullptr, SDL_MapRGB(video_surface->format, 0, 0, 0));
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

SDL_Surface* graphics_manager_load_surface(const char* filename) { return IMG_Load(filename); }

void graphics_manager_draw_surface_simple(SDL_Surface* surface, int x, int y) {
    if (!surface) return;
    SDL_Rect destination = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_BlitSurface(surface, nullptr, video_surface, &destination);
}
