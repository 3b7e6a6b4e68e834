#include "map.h"

#include "client.h"
#include "graphics.h"
#include "list.h"
#include "sprite.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using SurfaceHolder = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// SDL_Rect holds x, y, w and h in 16 bits.
constexpr int largest_description_side = SHRT_MAX;

// Appends a box of one row; false when memory runs out.
bool map_add_box(Map* map, const SDL_Rect& run) {
    auto* box = static_cast<SDL_Rect*>(malloc(sizeof(SDL_Rect)));
    if (!box) return false;
    *box = run;
    const uint32_t size = map->boxes->size;
    list_add(map->boxes, box);
    if (map->boxes->size == size) {
        free(box);
        return false;
    }
    return true;
}

// Turns each row's white runs into boxes, stacking a run onto the box whose
// last row lies directly above it when both have the same left edge and
// width. False when memory runs out.
bool map_scan_walls(Map* map, SDL_Surface* description) {
    const Uint32 white = SDL_MapRGB(description->format, 255, 255, 255);
    const Uint32 black = SDL_MapRGB(description->format, 0, 0, 0);
    const int width = description->w;
    const int height = description->h;
    // A row holds at most one run per left edge, and every row of a box came
    // from such a run, so the only box with left edge x that can reach the
    // row above is the one most recently made or grown at x. Keeping it per
    // column finds exactly what map_get_box_at would find, without walking
    // the list.
    std::vector<SDL_Rect*> latest_box_at(static_cast<size_t>(width), nullptr);
    SDL_Rect run = {0, 0, 0, 0};
    bool run_open = false;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const Uint32 pixel = graphics_manager_get_pixel(description, x, y);
            if (pixel == white) {
                if (run_open) {
                    run.w++;
                } else {
                    run = {static_cast<Sint16>(x), static_cast<Sint16>(y), 1, 1};
                    run_open = true;
                }
            }
            if (!run_open || (pixel != black && x != width - 1)) continue;
            run_open = false;
            SDL_Rect* above = y > 0 ? latest_box_at[run.x] : nullptr;
            if (above && above->y + above->h - 1 == y - 1 && above->w == run.w) {
                above->h++;
                continue;
            }
            if (!map_add_box(map, run)) return false;
            latest_box_at[run.x] = static_cast<SDL_Rect*>(map->boxes->last->data);
        }
    }
    return true;
}

// The part of the picture that the screen shows, centred on the reference.
SDL_Rect map_view(GameObject* reference) {
    const int screen_width = graphics_manager_get_screen_width();
    const int screen_height = graphics_manager_get_screen_height();
    Sint16 camera_x = 0;
    Sint16 camera_y = 0;
    if (reference) {
        camera_x = static_cast<Sint16>(sprite_truncate(reference->x - screen_width / 2));
        camera_y = static_cast<Sint16>(sprite_truncate(reference->y - screen_height / 2));
    }
    return {camera_x, camera_y, static_cast<Uint16>(screen_width),
            static_cast<Uint16>(screen_height)};
}

}  // namespace

Map* map_load(const char* name) {
    const std::string picture_file = std::string(name) + ".bmp";
    const std::string description_file = std::string(name) + "-description.bmp";
    auto* map = static_cast<Map*>(calloc(1, sizeof(Map)));
    if (!map) return nullptr;
    map->name = strdup(name);
    if (!map->name) {
        map_unload(map);
        return nullptr;
    }
    printf("name: %s\n", map->name);
    fflush(stdout);
    map->surface = graphics_manager_load_surface(picture_file.c_str());
    map->boxes = list_new(free);
    if (!map->surface || !map->boxes) {
        map_unload(map);
        return nullptr;
    }
    // Read as stored: on a display of fewer bits per channel, shades near
    // white would become white.
    SurfaceHolder description(graphics_manager_load_surface_as_stored(description_file.c_str()),
                              SDL_FreeSurface);
    if (!description) return map;
    if (description->w > largest_description_side || description->h > largest_description_side) {
        map_unload(map);
        return nullptr;
    }
    if (SDL_LockSurface(description.get()) != 0) {
        map_unload(map);
        return nullptr;
    }
    const bool scanned = map_scan_walls(map, description.get());
    SDL_UnlockSurface(description.get());
    if (!scanned) {
        map_unload(map);
        return nullptr;
    }
    return map;
}

void map_unload(Map* map) {
    if (!map) return;
    SDL_FreeSurface(map->surface);
    list_free(map->boxes);
    free(map->name);
    free(map);
}

void map_draw(Map* map, GameObject* reference) {
    // Where the view begins left of or above the picture, the blit moves the
    // destination by as much, which keeps the picture under the objects.
    SDL_Rect source = map_view(reference);
    graphics_manager_blit(map->surface, &source, graphics_manager_get_video_surface(), nullptr);
}

int map_fills_screen(Map* map, GameObject* reference) {
    const SDL_Surface* picture = map->surface;
    // A picture with transparent parts shows what lies under them.
    const bool opaque = !(picture->flags & SDL_SRCCOLORKEY) && picture->format->Amask == 0 &&
                        (!(picture->flags & SDL_SRCALPHA) ||
                         picture->format->alpha == SDL_ALPHA_OPAQUE);
    const SDL_Rect view = map_view(reference);
    return opaque && view.x >= 0 && view.y >= 0 && view.x + view.w <= picture->w &&
           view.y + view.h <= picture->h;
}

SDL_Rect* map_get_box_at(Map* map, int x, int y) {
    for (ListNode* node = map->boxes->first; node; node = node->next) {
        auto* box = static_cast<SDL_Rect*>(node->data);
        if (box->x == x && box->y <= y && y <= box->y + box->h - 1) return box;
    }
    return nullptr;
}

SDL_Rect* map_check_collision(Map* map, SDL_Rect* a) {
    if (!map) return nullptr;
    for (ListNode* node = map->boxes->first; node; node = node->next) {
        auto* box = static_cast<SDL_Rect*>(node->data);
        if (check_collision(a, box)) return box;
    }
    return nullptr;
}

void map_add_gib(Map* map, GameObject* gib) {
    if (!gib->sprite || !gib->sprite->surface) return;
    SDL_Surface* sheet = gib->sprite->surface;
    SDL_Rect destination = {static_cast<Sint16>(sprite_truncate(gib->x) - sheet->w / 2),
                            static_cast<Sint16>(sprite_truncate(gib->y) - sheet->h / 2), 0, 0};
    SDL_UpperBlit(sheet, nullptr, map->surface, &destination);
}

void map_add_blood(Map* map, int x, int y) {
    // Splashes reach 30 pixels out; a point near int's ends (a position from a
    // peer) is moved in so the sums cannot overflow. It lies far outside any
    // picture either way.
    constexpr int reach = 30;
    x = std::clamp(x, INT_MIN + reach, INT_MAX - reach);
    y = std::clamp(y, INT_MIN + reach, INT_MAX - reach);
    SDL_Surface* picture = map->surface;
    const Uint32 colour = SDL_MapRGB(picture->format, 200, 0, 0);
    const int splashes = random_number(4, 8);
    for (int splash = 0; splash < splashes; splash++) {
        const int pixels = random_number(50, 65);
        const int splash_x = random_number(x - 25, x + 25);
        const int splash_y = random_number(y - 25, y + 25);
        for (int pixel = 0; pixel < pixels; pixel++) {
            const int py = random_number(splash_y - 5, splash_y + 5);
            const int px = random_number(splash_x - 5, splash_x + 5);
            if (px >= 0 && px < picture->w && py >= 0 && py < picture->h)
                graphics_manager_put_pixel(picture, px, py, colour);
        }
    }
}
