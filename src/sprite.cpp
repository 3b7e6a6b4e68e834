/*
 * Draws one cell of a sprite sheet and steps its animation. The cell's row is the animation's
 * current frame, and its column is the angle in 5-degree steps when the sprite rotates. The cell
 * is drawn centred on the given point. Each update adds the last frame's time, and the animation
 * moves on one frame once the frame's play time is reached, wrapping from last back to first.
 */
#include "sprite.h"

#include "graphics.h"
#include "time.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int degrees_per_column = 5;
// The bound sprite_truncate clamps to, so that the int cast always has a value it can hold.
constexpr int farthest_coordinate = 1 << 30;

bool fits_in_16_bits(long long value) { return value >= SHRT_MIN && value <= SHRT_MAX; }

}  // namespace

Sprite* sprite_new() { return static_cast<Sprite*>(calloc(1, sizeof(Sprite))); }

void sprite_free(Sprite* sprite) { free(sprite); }

void sprite_update(Sprite* sprite) { sprite_animation_update(sprite->current_animation); }

void sprite_draw(Sprite* sprite, float x, float y, float angle) {
    sprite_animation_draw(sprite->current_animation, sprite, x, y, angle);
}

SpriteAnimation* sprite_animation_new(int first, int last, int time) {
    auto* animation = static_cast<SpriteAnimation*>(calloc(1, sizeof(SpriteAnimation)));
    if (!animation) return nullptr;
    animation->first_frame = first;
    animation->last_frame = last;
    animation->current_frame = first;
    animation->frame_play_time = time;
    animation->current_frame_time = 0;
    return animation;
}

void sprite_animation_free(SpriteAnimation* animation) { free(animation); }

void sprite_animation_update(SpriteAnimation* animation) {
    if (!animation) return;
    // Summed wide: a frame time near the counter's range must not overflow.
    const long long shown =
        static_cast<long long>(animation->current_frame_time) + time_manager_get_last_frame_time();
    // For example, with a play time of 100, 80 already shown and a 30 ms frame, the sum is 110, so
    // the animation advances and the extra 10 is lost.
    if (shown < animation->frame_play_time) {
        animation->current_frame_time = static_cast<int>(shown);
        return;
    }
    // Time beyond the frame's share is dropped, so one update moves one frame.
    animation->current_frame++;
    animation->current_frame_time = 0;
    if (animation->current_frame > animation->last_frame)
        animation->current_frame = animation->first_frame;
}

void sprite_animation_draw(SpriteAnimation* animation, Sprite* sprite, float x, float y,
                           float angle) {
    if (!animation || !sprite->surface) return;
    // For example, an angle of 93.7 truncates to 93, which gives column 18 and a source x of 18
    // times the width.
    const long long column = sprite->rotatable ? sprite_truncate(angle) / degrees_per_column : 0;
    const long long source_x = column * sprite->width;
    const long long source_y = static_cast<long long>(animation->current_frame) * sprite->height;
    // The cell is centred on the point: x 100.9 with a width of 25 gives 100 - 12 = 88.
    const long long destination_x = static_cast<long long>(sprite_truncate(x)) - sprite->width / 2;
    const long long destination_y =
        static_cast<long long>(sprite_truncate(y)) - sprite->height / 2;
    // A cell or a point that SDL_Rect cannot hold would wrap around into a
    // wrong cell or onto the screen; it lies off the sheet or the screen.
    if (!fits_in_16_bits(source_x) || !fits_in_16_bits(source_y) ||
        !fits_in_16_bits(destination_x) || !fits_in_16_bits(destination_y))
        return;
    SDL_Rect source = {static_cast<Sint16>(source_x), static_cast<Sint16>(source_y),
                       static_cast<Uint16>(sprite->width), static_cast<Uint16>(sprite->height)};
    SDL_Rect destination = {static_cast<Sint16>(destination_x),
                            static_cast<Sint16>(destination_y), 0, 0};
    SDL_UpperBlit(sprite->surface, &source, graphics_manager_get_video_surface(), &destination);
}

// NaN gives 0, values beyond 2^30 either way are clamped, and the rest truncate toward zero, so
// -3.7 gives -3.
int sprite_truncate(double value) {
    if (std::isnan(value)) return 0;
    if (value >= farthest_coordinate) return farthest_coordinate;
    if (value <= -farthest_coordinate) return -farthest_coordinate;
    return static_cast<int>(value);
}
