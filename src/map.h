// A map: its picture, which blood and settled gibs stain during play, and the
// wall boxes built from its black-and-white description.
#pragma once

#include "structs.h"

// Loads "<name>.bmp" and the walls of "<name>-description.bmp"; null when the
// picture cannot be loaded or the description is wider or higher than wall
// boxes can hold (32767 pixels). A missing description gives a map without
// walls. Released by map_unload, which accepts null.
Map* map_load(const char* name);
void map_unload(Map* map);

// Draws the picture around the reference object (the top-left corner when
// there is none).
void map_draw(Map* map, GameObject* reference);
// 1 when map_draw around the reference covers the whole screen with opaque
// picture, so that nothing drawn before it stays visible.
int map_fills_screen(Map* map, GameObject* reference);

// The first box whose left edge is x and whose rows include y, or null.
SDL_Rect* map_get_box_at(Map* map, int x, int y);
// The first box that overlaps a, or null; a null map has no walls. Boxes
// belong to the map.
SDL_Rect* map_check_collision(Map* map, SDL_Rect* a);

// Stamps a gib's whole sheet into the map picture for good, unrotated and
// centred on the gib; a gib without a sheet stamps nothing.
void map_add_gib(Map* map, GameObject* gib);
// Sprays a blood splatter into the map picture around (x, y); pixels that
// fall outside the picture are skipped.
void map_add_blood(Map* map, int x, int y);
