// The drawing of a frame must stay close to the cost of copying its pixels
// once: at most twice that with the console hidden, three times with it
// shown. Sets up the client on "gfx/one" with the local player, seven others
// in view and three gibs in flight, and times the drawing of a whole frame
// with the console hidden and shown, and the flip on its own. The floor is a
// memcpy of one 800 by 600 frame at the display's depth, measured in the same
// run; every figure is printed as a ratio to it. Exits with 1 when a target
// is missed.
//
// Then, with no map and no connection, the frame loop runs on its own for a
// while: it has no wait at all, so it spins as fast as it can draw and flip.
//
// Needs a display: scripts/with-display.sh build/bench/bench_frame

#include "client.h"
#include "console.h"
#include "game-object.h"
#include "graphics.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double largest_hidden_ratio = 2.0;
constexpr double largest_shown_ratio = 3.0;
constexpr int rounds = 500;
constexpr int repetitions = 3;
constexpr double idle_seconds = 2.0;

struct Placement {
    float x, y, angle;
};

// Around the local player at the middle of the map, all inside the 800 by 600
// view.
constexpr Placement local_player = {800, 600, 30};
constexpr Placement other_players[] = {{560, 400, 0},   {1050, 420, 95}, {700, 760, 180},
                                       {980, 800, 270}, {450, 620, 45},  {1150, 600, 135},
                                       {820, 360, 315}};
constexpr Placement gibs[] = {{760, 640, 10}, {860, 560, 200}, {640, 500, 300}};

// Keeps the compiler from dropping a copy whose result nobody reads.
void keep(void* pointer) { asm volatile("" : : "r"(pointer) : "memory"); }

// The mean time of one call, in nanoseconds, over a batch of calls. One
// call first, untimed, brings back into the cache what the other measures
// pushed out, so that each figure is the steady cost of its work.
template <typename Work>
double time_batch(Work work) {
    work();
    const auto start = Clock::now();
    for (int i = 0; i < repetitions; i++) work();
    const auto end = Clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / repetitions;
}

bool build_scene() {
    if (!client_set_map("gfx/one")) {
        printf("error: gfx/one did not load\n");
        return false;
    }
    GameObject* player = player_new(1);
    if (!player) return false;
    player->x = local_player.x;
    player->y = local_player.y;
    player->angle = local_player.angle;
    client_set_player(player);
    game_object_manager_register_object(player);
    int id = 2;
    for (const Placement& placement : other_players) {
        GameObject* other = player_new(id++);
        if (!other) return false;
        other->x = placement.x;
        other->y = placement.y;
        other->angle = placement.angle;
        game_object_manager_register_object(other);
    }
    for (const Placement& placement : gibs) {
        add_gib(placement.x, placement.y);
        auto* gib = static_cast<GameObject*>(client_get_gibs()->last->data);
        gib->x = placement.x;
        gib->y = placement.y;
        gib->angle = placement.angle;
    }
    client_set_cursor_positon(500, 250);
    return true;
}

// Best times in nanoseconds.
struct Figures {
    double floor = 1e300, hidden = 1e300, shown = 1e300, flip = 1e300, loop = 1e300;
};

void draw_and_flip() {
    client_draw_frame();
    graphics_manager_update();
}

// Rounds take their measures in turn, so that other work on the machine
// weighs on all of them alike; the best round of each is kept. The flips get
// rounds of their own: the X server reads the whole frame at each one, which
// would weigh on the drawing measured after it.
Figures measure_frame() {
    const size_t frame_bytes =
        size_t{800} * 600 * graphics_manager_get_video_surface()->format->BytesPerPixel;
    std::vector<unsigned char> source(frame_bytes, 0x5a);
    std::vector<unsigned char> destination(frame_bytes, 0);
    Figures best;
    auto copy_frame = [&] {
        memcpy(destination.data(), source.data(), frame_bytes);
        keep(destination.data());
    };
    auto measure_floor = [&] { best.floor = std::min(best.floor, time_batch(copy_frame)); };
    for (int round = 0; round < rounds; round++) {
        measure_floor();
        console_deactivate();
        best.hidden = std::min(best.hidden, time_batch(client_draw_frame));
        console_activate();
        best.shown = std::min(best.shown, time_batch(client_draw_frame));
    }
    console_deactivate();
    for (int round = 0; round < rounds; round++) {
        measure_floor();
        best.flip = std::min(best.flip, time_batch(graphics_manager_update));
        best.loop = std::min(best.loop, time_batch(draw_and_flip));
    }
    return best;
}

double process_cpu_seconds() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The loop as a fresh game runs it: no map, no connection, console shown.
void measure_idle_loop(double floor_nanoseconds) {
    if (!client_setup()) {
        printf("error: the client could not be set up\n");
        exit(1);
    }
    const double cpu_start = process_cpu_seconds();
    const auto start = Clock::now();
    long frames = 0;
    double elapsed = 0.0;
    while (elapsed < idle_seconds) {
        client_frame();
        frames++;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double cpu = process_cpu_seconds() - cpu_start;
    client_quit();
    const double frame_nanoseconds = elapsed * 1e9 / static_cast<double>(frames);
    printf(
        "idle loop (no map, no connection): %.0f frames per second, %.2f x floor a frame, "
        "this process %.0f%% of a core\n",
        static_cast<double>(frames) / elapsed, frame_nanoseconds / floor_nanoseconds,
        100.0 * cpu / elapsed);
}

}  // namespace

int main() {
    if (!client_setup()) {
        printf("error: the client could not be set up\n");
        return 1;
    }
    if (!build_scene()) {
        client_quit();
        return 1;
    }
    SDL_Surface* screen = graphics_manager_get_video_surface();
    printf("display: %d bits per pixel\n", screen->format->BitsPerPixel);
    const Figures figures = measure_frame();
    client_quit();

    printf("floor (memcpy of one 800x600 frame): %.1f us\n", figures.floor / 1000.0);
    printf("frame, console hidden: %.2f x floor (at most %.1f)\n", figures.hidden / figures.floor,
           largest_hidden_ratio);
    printf("frame, console shown:  %.2f x floor (at most %.1f)\n", figures.shown / figures.floor,
           largest_shown_ratio);
    printf("flip:                  %.2f x floor\n", figures.flip / figures.floor);
    // After the X server has read a frame at the flip, the next frame's
    // writes find it out of this core's cache: in the loop a frame costs more
    // than drawing and flipping apart.
    printf("drawing and flip in turn, console hidden: %.2f x floor\n",
           figures.loop / figures.floor);
    measure_idle_loop(figures.floor);
    const bool within = figures.hidden / figures.floor <= largest_hidden_ratio &&
                        figures.shown / figures.floor <= largest_shown_ratio;
    return within ? 0 : 1;
}
