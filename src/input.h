// Hands every pending SDL event to every registered input callback, in the
// order of registration.
#pragma once

#include "structs.h"

void input_event_manager_setup();
void input_event_manager_quit();

// Registers a callback; when its record cannot be allocated it is dropped.
void input_event_manager_register_callback(void (*callback)(SDL_Event* event));

// Drains the event queue; once per frame.
void input_event_manager_update();
