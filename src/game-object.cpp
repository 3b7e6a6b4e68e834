#include "game-object.h"

#include <cstdlib>

GameObject* game_object_new() { return static_cast<GameObject*>(calloc(1, sizeof(GameObject))); }
void game_object_free(void*) {}
void game_object_set_x(GameObject*, float) {}
void game_object_set_y(GameObject*, float) {}
void game_object_set_width(GameObject*, int) {}
void game_object_set_height(GameObject*, int) {}
void game_object_draw(GameObject*, GameObject*) {}
GameObject* player_new(int) { return nullptr; }
void player_kill(GameObject*) {}
void game_object_update(GameObject*) {}
void game_object_update_no_object_collision(GameObject*) {}
void game_object_update_real(GameObject*, int, int) {}
GameObject* game_object_simple_object_collision(GameObject*, List*) { return nullptr; }
void game_object_manager_setup() {}
void game_object_manager_quit() {}
void game_object_manager_register_object(GameObject*) {}
void game_object_manager_reset() {}
void game_object_manager_remove_object(GameObject*) {}
GameObject* game_object_manager_get_object_with_id(int) { return nullptr; }
void game_object_manager_update() {}
void game_object_manager_draw() {}
