#include "client-callbacks.h"

#include "input.h"

#include <cstdlib>

void register_client_callbacks() { input_event_manager_register_callback(escape_quit); input_event_manager_register_callback(quit); }
void quit(SDL_Event* event) {
    if (event->type == SDL_QUIT) exit(0);
}
void toggle_console(SDL_Event*) {}
void player_move_forward(SDL_Event*) {}
void player_move_backward(SDL_Event*) {}
void player_strafe_left(SDL_Event*) {}
void player_strafe_right(SDL_Event*) {}
void player_rotate(SDL_Event*) {}
void change_cursor(SDL_Event*) {}
void escape_quit(SDL_Event* event) {
    if (event->type == SDL_KEYDOWN && event->key.keysym.sym == SDLK_ESCAPE) exit(0);
}
void connect_to_server(ENetEvent*) {}
void disconnect_from_server(ENetEvent*) {}
void handle_network_message(ENetEvent*) {}
void quit_command(String*, String**, int) {}
void map_command(String*, String**, int) {}
void connect_command(String*, String**, int) {}
void help_command(String*, String**, int) {}
