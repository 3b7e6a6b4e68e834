/*
 * A frame clock kept in three file-level tick counts: setup seeds the previous reading, each
 * advance stores the new reading and its distance from the previous one, and the getters report
 * those.
 */
#include "time.h"

#include <SDL.h>

namespace {

uint32_t current_time = 0;
uint32_t last_time = 0;
uint32_t last_frame_time = 0;

}  // namespace

void time_manager_setup() {
    current_time = SDL_GetTicks();
    last_time = current_time;
    last_frame_time = 0;
}

void time_manager_quit() {}

void time_manager_update() { time_manager_advance(SDL_GetTicks()); }

void time_manager_advance(uint32_t ticks) {
    current_time = ticks;
    // Unsigned subtraction: correct across the counter's wrap.
    last_frame_time = current_time - last_time;
    last_time = current_time;
}

uint32_t time_manager_get_last_frame_time() { return last_frame_time; }

uint32_t time_manager_get_current_time() { return current_time; }
