// Game objects (players, the bullet, gibs), their movement and collision, and
// the object manager: the objects the client updates and draws every frame.
#pragma once

#include "structs.h"

// A zero-filled object, or null when memory runs out.
GameObject* game_object_new();
// The destroy operation of the object lists: objects outlive the lists.
void game_object_free(void* object);

void game_object_set_x(GameObject* object, float x);
void game_object_set_y(GameObject* object, float y);
void game_object_set_width(GameObject* object, int width);
void game_object_set_height(GameObject* object, int height);

// Draws a live object's sprite relative to the reference (the camera at the
// map's origin when there is no reference).
void game_object_draw(GameObject* object, GameObject* reference);

// A player of 25 by 25 with 100 health at (0, 0), not registered.
GameObject* player_new(int id);
// Bursts the player into gibs and blood and makes it dead.
void player_kill(GameObject* player);

// One frame of movement: with object collision and the object's own sliding,
// without object collision and sliding (gibs), or as asked.
void game_object_update(GameObject* object);
void game_object_update_no_object_collision(GameObject* object);
void game_object_update_real(GameObject* object, int do_object_collision, int do_slide_collision);

// The first live object of the list, other than object, whose box overlaps
// object's box; null if none.
GameObject* game_object_simple_object_collision(GameObject* object, List* objects);

void game_object_manager_setup();
void game_object_manager_quit();
void game_object_manager_register_object(GameObject* object);
// Forgets every registered object without releasing it.
void game_object_manager_reset();
// Releases every player made by player_new, unregistering those registered:
// the players of a game being left, which nothing else refers to.
void game_object_manager_free_players();
void game_object_manager_remove_object(GameObject* object);
GameObject* game_object_manager_get_object_with_id(int id);
void game_object_manager_update();
void game_object_manager_draw();
