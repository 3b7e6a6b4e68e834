#include "console.h"

int console_setup(int, int) { return 1; }
void console_quit() {}
void console_activate() {}
void console_deactivate() {}
void console_toggle_active() {}
int console_is_active() { return 0; }
void console_freeze() {}
int console_is_frozen() { return 0; }
void console_register_command_callback(void (*)(String*, String**, int)) {}
void console_set_no_command_callback(void (*)(const char*)) {}
void console_print(const char*) {}
void console_draw() {}
