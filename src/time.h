// The frame clock: how long the previous frame took, in milliseconds of
// SDL's tick counter.
#pragma once

#include <cstdint>

void time_manager_setup();
void time_manager_quit();

// Reads the tick counter; once per frame, first thing.
void time_manager_update();

// The update with a given tick count: the frame time is the difference to the
// previous update, modulo 2^32, so a wrapping counter still measures right.
void time_manager_advance(uint32_t ticks);

uint32_t time_manager_get_last_frame_time();
uint32_t time_manager_get_current_time();
