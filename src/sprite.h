// Sprite sheets cut into cells, one drawn per frame centred on a point.
#pragma once

#include "structs.h"

// An empty sprite, or null when memory runs out; the creator sets its sheet,
// cell size and animations.
Sprite* sprite_new();
// Releases the record only, not the sheet or the animations.
void sprite_free(Sprite* sprite);
void sprite_update(Sprite* sprite);
void sprite_draw(Sprite* sprite, float x, float y, float angle);

// Null when memory runs out; sprite_animation_free accepts null.
SpriteAnimation* sprite_animation_new(int first, int last, int time);
void sprite_animation_free(SpriteAnimation* animation);
// Advances by the last frame's duration, at most one frame at a time.
void sprite_animation_update(SpriteAnimation* animation);

// Draws one cell of the sheet centred on the screen point (x, y); a rotatable
// sprite picks its column by the angle, 5 degrees a column. A sprite without
// a sheet draws nothing.
void sprite_animation_draw(SpriteAnimation* animation, Sprite* sprite, float x, float y,
                           float angle);

// A coordinate truncated toward zero to whole pixels. Positions may come from
// a peer: values saturate at plus or minus 2^30, far beyond any picture, so
// that adding a few pixels cannot overflow, and NaN gives 0.
int sprite_truncate(double value);
