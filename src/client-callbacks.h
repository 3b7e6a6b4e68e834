// The player's bindings, the console commands and the client's handling of
// what the server sends.
#pragma once

#include "structs.h"

// Registers every input, network and command handler below; once, at set-up.
void register_client_callbacks();

void quit(SDL_Event* event);
void toggle_console(SDL_Event* event);
void player_move_forward(SDL_Event* event);
void player_move_backward(SDL_Event* event);
void player_strafe_left(SDL_Event* event);
void player_strafe_right(SDL_Event* event);
void player_rotate(SDL_Event* event);
void change_cursor(SDL_Event* event);
void escape_quit(SDL_Event* event);

void connect_to_server(ENetEvent* event);
void disconnect_from_server(ENetEvent* event);
void handle_network_message(ENetEvent* event);

void quit_command(String* command, String** arguments, int num_arguments);
void map_command(String* command, String** arguments, int num_arguments);
void connect_command(String* command, String** arguments, int num_arguments);
void help_command(String* command, String** arguments, int num_arguments);
