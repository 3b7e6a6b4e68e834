// Loading a map must cost time in proportion to its description's pixels,
// however many wall boxes it holds. Loads a 4096 by 4096 description of about
// a hundred thousand boxes and a 1024 by 1024 one of the same pattern, and
// prints the ratio of their costs per pixel; the small map is the floor.

#include "map.h"

#include <SDL.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using SurfaceHolder = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// Squares of 6 by 6 white pixels, one in every 13 by 13 cell.
constexpr int cell = 13;
constexpr int square = 6;
constexpr double largest_ratio = 1.5;

bool write_description(const std::string& path, int size) {
    SurfaceHolder surface(
        SDL_CreateRGBSurface(SDL_SWSURFACE, size, size, 24, 0x0000ff, 0x00ff00, 0xff0000, 0),
        SDL_FreeSurface);
    if (!surface) return false;
    auto* pixels = static_cast<Uint8*>(surface->pixels);
    for (int y = 0; y < size; y++) {
        Uint8* row = pixels + y * surface->pitch;
        for (int x = 0; x < size; x++) {
            const Uint8 value = x % cell < square && y % cell < square ? 255 : 0;
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = value;
        }
    }
    return SDL_SaveBMP(surface.get(), path.c_str()) == 0;
}

// Writes the map (a 1 by 1 picture and the description) and returns its name.
std::string write_map(const std::string& folder, int size) {
    const std::string name = folder + "/map" + std::to_string(size);
    SurfaceHolder picture(SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 24, 0x0000ff, 0x00ff00,
                                               0xff0000, 0),
                          SDL_FreeSurface);
    if (!picture || SDL_SaveBMP(picture.get(), (name + ".bmp").c_str()) != 0) return "";
    if (!write_description(name + "-description.bmp", size)) return "";
    return name;
}

struct Measure {
    double nanoseconds_per_pixel = 1e300;
    uint32_t boxes = 0;
};

void measure(Measure* best, const std::string& name, int size) {
    const auto start = std::chrono::steady_clock::now();
    Map* map = map_load(name.c_str());
    const auto end = std::chrono::steady_clock::now();
    if (!map) {
        printf("error: %s did not load\n", name.c_str());
        exit(1);
    }
    const double nanoseconds = std::chrono::duration<double, std::nano>(end - start).count();
    best->nanoseconds_per_pixel =
        std::min(best->nanoseconds_per_pixel, nanoseconds / (double(size) * size));
    best->boxes = map->boxes->size;
    map_unload(map);
}

}  // namespace

int main() {
    // glibc would serve the small description's pixels again from its heap,
    // already paged in, while it maps the large one afresh on every load (it
    // is beyond glibc's adaptive limit of 32 MB). A fixed threshold makes both
    // pay for their pages alike, so only the scan tells them apart.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    char pattern[] = "/tmp/skarvo-bench-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder) {
        printf("error: no temporary folder\n");
        return 1;
    }
    const std::string large_name = write_map(folder, 4096);
    const std::string small_name = write_map(folder, 1024);
    if (large_name.empty() || small_name.empty()) {
        printf("error: could not write the descriptions\n");
        return 1;
    }
    // The best of a few loads, taken in turns, keeps other work on the machine
    // out of the figures.
    Measure small, large;
    for (int round = 0; round < 4; round++) {
        measure(&small, small_name, 1024);
        measure(&large, large_name, 4096);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    const double ratio = large.nanoseconds_per_pixel / small.nanoseconds_per_pixel;
    printf("1024x1024: %u boxes, %.2f ns per pixel (floor)\n", small.boxes,
           small.nanoseconds_per_pixel);
    printf("4096x4096: %u boxes, %.2f ns per pixel\n", large.boxes, large.nanoseconds_per_pixel);
    printf("per-pixel cost ratio 4096/1024: %.2f (must stay under %.1f)\n", ratio, largest_ratio);
    return ratio < largest_ratio ? 0 : 1;
}
