#include "sprite.h"

Sprite* sprite_new() { return nullptr; }
void sprite_free(Sprite*) {}
void sprite_update(Sprite*) {}
void sprite_draw(Sprite*, float, float, float) {}
SpriteAnimation* sprite_animation_new(int, int, int) { return nullptr; }
void sprite_animation_free(SpriteAnimation*) {}
void sprite_animation_update(SpriteAnimation*) {}
void sprite_animation_draw(SpriteAnimation*, Sprite*, float, float, float) {}
