// The in-game console: printed lines over the game, an input line at the
// bottom, and slash commands dispatched to the registered command callbacks.
#pragma once

#include "structs.h"

// Builds the console for a screen of w by h pixels and registers its key
// reader with the input manager. Returns 0, having released what it made,
// when the font or its surfaces cannot be made.
int console_setup(int w, int h);
void console_quit();

void console_activate();
void console_deactivate();
void console_toggle_active();
int console_is_active();

// Freezing is for good: the F1 binding asks console_is_frozen.
void console_freeze();
int console_is_frozen();

void console_register_command_callback(void (*callback)(String* command, String** arguments,
                                                        int num_arguments));
// Receives submitted lines that are not commands.
void console_set_no_command_callback(void (*callback)(const char* line));

// Adds a line at the bottom; the oldest of more than 100 lines is dropped.
void console_print(const char* text);

// Draws the console over the game while it is active.
void console_draw();
// The number of screen rows, from the top, that the console's opaque picture
// of lines hides; 0 while it is not shown.
int console_get_covered_rows();

// The printed line age places older than the newest (0: the newest) as
// rendered, still owned by the console; null past the oldest kept line.
SDL_Surface* console_get_line(int age);
