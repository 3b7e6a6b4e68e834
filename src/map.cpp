#include "map.h"

Map* map_load(const char*) { return nullptr; }
void map_unload(Map*) {}
void map_draw(Map*, GameObject*) {}
SDL_Rect* map_get_box_at(Map*, int, int) { return nullptr; }
SDL_Rect* map_check_collision(Map*, SDL_Rect*) { return nullptr; }
void map_add_gib(Map*, GameObject*) {}
void map_add_blood(Map*, int, int) {}
