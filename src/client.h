// The client: its state, set-up, frame loop and shutdown, the cursor it
// draws, the shared geometry helpers, gibs, the connection and combat.
#pragma once

#include "structs.h"

// One-time set-up: window, managers, console, callbacks, bullet, cursor.
// Returns 0 after printing why on standard output when the window or the
// console cannot be made.
int client_setup();
// Runs frames while running is set; never returns while the process lives.
void client_run();
// One frame: clock, network, input, shooting, world, console, cursor, flip.
void client_frame();
// The drawing part of a frame, without the flip: black, then (with a map) the
// map around the player, the gibs and the managed objects, then the console
// and the cursor. What would be hidden at once is not drawn: the black under
// a map that fills the screen, the world under the shown console.
void client_draw_frame();
// Shuts the client's side down; harmless on state never set up.
void client_quit();

// A diagnostic line on standard output.
void client_log(const char* message);

int client_is_connected();
Map* client_get_map();
GameObject* client_get_player();
GameObject* client_get_bullet();
ENetHost* client_get_host();
ENetPeer* client_get_peer();
List* client_get_gibs();
void client_set_player(GameObject* object);

// Swaps the regular and the shooting cursor image.
void client_change_cursor();
void client_set_cursor_positon(int x, int y);
void client_draw_cursor();

// 1 when the rectangles overlap; rectangles that only touch do not.
int check_collision(const SDL_Rect* a, const SDL_Rect* b);
// A pseudo-random integer from min to max, both included (max >= min).
int random_number(int min, int max);
// angle + value, wrapped once into range.
float add_to_angle(float angle, float value);

// The gib step of a frame: every gib moves and slows down by the last frame's
// time; one at rest is stamped into the map and released. Nothing happens
// without a map.
void client_update_gibs();

// One gib around the point, appended to the gib list.
void add_gib(float origin_x, float origin_y);
// Blood sprayed into the loaded map at the point; nothing without a map.
void add_blod(float origin_x, float origin_y);

// Drops any connection and starts one to hostname:port; 1 while the connect
// is under way, 0 when it could not be started.
int client_connect(const char* hostname, int port);
// Drops the connection, the map and the registered objects.
void client_disconnect();
// Loads a map and makes it current; 0, keeping the current map, on failure.
int client_set_map(const char* filename);

void player_shoot();
int bullet_collision(GameObject* bullet, GameObject* target);
void player_respawn();
