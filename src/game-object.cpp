/*
 * Moves, collides and draws game objects. The manager keeps a list of registered objects that its
 * loops update and draw every frame. Players made by player_new are also recorded in a separate
 * list, so that game_object_manager_free_players can release them, and they share one sprite
 * sheet. An update turns angle and speed into a step scaled by the last frame's time, letting the
 * local player steer and report to the server first. It then checks the new box against other
 * registered objects and the map, and where allowed slides along walls on one axis.
 */
#include "game-object.h"

#include "client.h"
#include "graphics.h"
#include "list.h"
#include "map.h"
#include "network.h"
#include "sprite.h"
#include "time.h"

#include <cmath>
#include <cstdlib>

namespace {

// Angles are kept in degrees and converted with this factor before cos and sin.
constexpr double degrees_to_radians = 0.0174532925;
constexpr float player_speed = 1.8f;
constexpr int player_size = 25;
constexpr int player_health = 100;
constexpr int player_cell = 60;
constexpr const char* player_file = "gfx/player.png";

// Its destroy operation does nothing, so objects are never freed through this list.
List* objects = nullptr;

// Every player draws from one sheet, loaded with the first player and kept
// until the manager shuts down.
SDL_Surface* player_sheet = nullptr;

// The players made by player_new and not yet released.
List* players = nullptr;

// Releases only what player_new allocated for this player; game_object_manager_quit frees the
// shared sheet.
void player_free(GameObject* player) {
    sprite_animation_free(player->sprite->current_animation);
    free(player->sprite->animations);
    sprite_free(player->sprite);
    free(player);
}

// The collision box of the object centred on (x, y).
SDL_Rect game_object_box_at(const GameObject* object, float x, float y) {
    // Width is halved by integer division: a 25-wide object whose x truncates to 100 gets a box
    // from 88 to 112.
    return SDL_Rect{static_cast<Sint16>(sprite_truncate(x) - object->width / 2),
                    static_cast<Sint16>(sprite_truncate(y) - object->height / 2),
                    static_cast<Uint16>(object->width), static_cast<Uint16>(object->height)};
}

bool game_object_hits_wall(const GameObject* object, float x, float y) {
    SDL_Rect box = game_object_box_at(object, x, y);
    return map_check_collision(client_get_map(), &box) != nullptr;
}

// The first live registered object, other than the mover, that the box
// overlaps.
GameObject* game_object_manager_find_overlap(const GameObject* mover, const SDL_Rect* box) {
    if (!objects) return nullptr;
    for (ListNode* node = objects->first; node; node = node->next) {
        auto* other = static_cast<GameObject*>(node->data);
        // The mover and dead objects never block.
        if (other == mover || other->health <= 0) continue;
        SDL_Rect other_box = game_object_box_at(other, other->x, other->y);
        if (check_collision(box, &other_box)) return other;
    }
    return nullptr;
}

// The player's steps by its movement flags; the speed it leaves is the one
// the next update moves with.
void game_object_steer(GameObject* object, float radian_angle, float speed_percentage,
                       float* new_x, float* new_y) {
    object->speed = 0.0f;
    if (object->move_forward || object->move_backward || object->strafe_left ||
        object->strafe_right)
        object->speed = player_speed;
    const double step_x = std::cos(static_cast<double>(radian_angle)) * speed_percentage;
    const double step_y = std::sin(static_cast<double>(radian_angle)) * speed_percentage;
    // Forward wins when both forward and backward are set, and the step is the full scaled speed
    // along the facing angle.
    if (object->move_forward) {
        *new_x = static_cast<float>(object->x + step_x);
        *new_y = static_cast<float>(object->y + step_y);
    } else if (object->move_backward) {
        *new_x = static_cast<float>(object->x - step_x);
        *new_y = static_cast<float>(object->y - step_y);
    }
    // Strafing adds to any forward or backward step, at half the step, along the facing angle
    // turned a quarter, with the sign flipped by the negative divisor; left wins when both strafe
    // flags are set.
    if (object->strafe_left || object->strafe_right) {
        const float quarter_turn = object->strafe_left ? 90.0f : -90.0f;
        const auto other_radian_angle = static_cast<float>(
            add_to_angle(object->angle, quarter_turn) * degrees_to_radians);
        const double half_step = speed_percentage / -2.0;
        const auto other_radians = static_cast<double>(other_radian_angle);
        *new_x = static_cast<float>(*new_x + std::cos(other_radians) * half_step);
        *new_y = static_cast<float>(*new_y + std::sin(other_radians) * half_step);
    }
}

// The server hears of the local player's state before this update's move
// applies. Without a connection there is nobody to tell.
void game_object_report(GameObject* object) {
    if (object != client_get_player() || !client_get_host() || !client_get_peer()) return;
    network_send_update_message(client_get_host(), client_get_peer(), object);
}

}  // namespace

GameObject* game_object_new() { return static_cast<GameObject*>(calloc(1, sizeof(GameObject))); }

void game_object_free(void*) {}

void game_object_set_x(GameObject* object, float x) { object->x = x; }

void game_object_set_y(GameObject* object, float y) { object->y = y; }

void game_object_set_width(GameObject* object, int width) { object->width = width; }

void game_object_set_height(GameObject* object, int height) { object->height = height; }

void game_object_draw(GameObject* object, GameObject* reference) {
    if (object->health <= 0 || !object->sprite) return;
    const int half_width = graphics_manager_get_screen_width() / 2;
    const int half_height = graphics_manager_get_screen_height() / 2;
    // The reference sits at the screen centre, and other objects are shifted by the camera, its
    // position less half the screen. On 640 by 480 with the reference at (1000, 800), an object at
    // (1100, 800) is drawn at (420, 240).
    if (object == reference) {
        sprite_draw(object->sprite, static_cast<float>(half_width),
                    static_cast<float>(half_height), object->angle);
        return;
    }
    float camera_x = 0.0f;
    float camera_y = 0.0f;
    if (reference) {
        camera_x = reference->x - static_cast<float>(half_width);
        camera_y = reference->y - static_cast<float>(half_height);
    }
    sprite_draw(object->sprite, object->x - camera_x, object->y - camera_y, object->angle);
}

GameObject* player_new(int id) {
    GameObject* player = game_object_new();
    Sprite* sprite = sprite_new();
    auto** animations = static_cast<SpriteAnimation**>(calloc(1, sizeof(SpriteAnimation*)));
    SpriteAnimation* animation = sprite_animation_new(0, 0, 1000);
    // Any failed allocation releases all four pieces together and yields null.
    if (!player || !sprite || !animations || !animation) {
        sprite_animation_free(animation);
        free(animations);
        sprite_free(sprite);
        free(player);
        return nullptr;
    }
    player->id = id;
    player->width = player_size;
    player->height = player_size;
    player->health = player_health;
    player->slide_collision = 1;
    // Makes game_object_update_real steer this object by its flags and report it.
    player->i_am_special = 1;
    // The tracking list is made with the first player. When it cannot be made, the player is not
    // tracked and game_object_manager_free_players will not release it.
    if (!players) players = list_new(nullptr);
    if (players) list_add(players, player);
    // A sheet that failed to load stays null and is tried again with the next player.
    if (!player_sheet) player_sheet = graphics_manager_load_surface(player_file);
    sprite->surface = player_sheet;
    sprite->width = player_cell;
    sprite->height = player_cell;
    sprite->rotatable = 1;
    animations[0] = animation;
    sprite->animations = animations;
    sprite->current_animation = animation;
    player->sprite = sprite;
    return player;
}

void player_kill(GameObject* player) {
    // One to three gibs, then blood; zero health stops later updates and draws of this player.
    const int gibs = random_number(1, 3);
    for (int gib = 0; gib < gibs; gib++) add_gib(player->x, player->y);
    add_blod(player->x, player->y);
    player->speed = 0.0f;
    player->health = 0;
}

void game_object_update(GameObject* object) {
    game_object_update_real(object, 1, object->slide_collision);
}

void game_object_update_no_object_collision(GameObject* object) {
    game_object_update_real(object, 0, 0);
}

void game_object_update_real(GameObject* object, int do_object_collision, int do_slide_collision) {
    if (object->health <= 0) return;
    const double frame_time = time_manager_get_last_frame_time();
    const auto radian_angle = static_cast<float>(object->angle * degrees_to_radians);
    // The speed on entry: a player at rest does not move on the update that
    // first sees a movement key.
    const auto speed_percentage = static_cast<float>((frame_time / 10.0) * object->speed);
    float new_x = object->x;
    float new_y = object->y;
    if (object->i_am_special) {
        game_object_steer(object, radian_angle, speed_percentage, &new_x, &new_y);
        game_object_report(object);
    } else {
        // Other objects go straight along their angle: at angle 0, speed 1.8 and a last frame time
        // of 20 they move 20 / 10 * 1.8 = 3.6 along x.
        const auto radians = static_cast<double>(radian_angle);
        new_x = static_cast<float>(object->x + std::cos(radians) * speed_percentage);
        new_y = static_cast<float>(object->y + std::sin(radians) * speed_percentage);
    }
    // Without a step there are no collision checks and no callbacks.
    if (new_x == object->x && new_y == object->y) return;
    SDL_Rect object_rect = game_object_box_at(object, new_x, new_y);
    if (do_object_collision) {
        GameObject* other = game_object_manager_find_overlap(object, &object_rect);
        // An overlap blocks the move unless the object's do_collision callback exists and returns
        // nonzero, and then the move still faces the map check.
        if (other && !(object->do_collision && object->do_collision(object, other))) return;
    }
    if (!map_check_collision(client_get_map(), &object_rect)) {
        object->x = new_x;
        object->y = new_y;
        return;
    }
    // Without sliding, a wall keeps the object in place, and its callback, if any, hears of it
    // with a null other object.
    if (!do_slide_collision) {
        if (object->do_collision) object->do_collision(object, nullptr);
        return;
    }
    // Sliding tries the x step alone, then the y step alone; if both hit walls the object stays.
    if (!game_object_hits_wall(object, new_x, object->y)) {
        object->x = new_x;
    } else if (!game_object_hits_wall(object, object->x, new_y)) {
        object->y = new_y;
    }
}

GameObject* game_object_simple_object_collision(GameObject* object, List* objects_to_search) {
    if (!objects_to_search) return nullptr;
    // Unlike the manager's check, this uses the object's current position and the given list.
    SDL_Rect box = game_object_box_at(object, object->x, object->y);
    for (ListNode* node = objects_to_search->first; node; node = node->next) {
        auto* other = static_cast<GameObject*>(node->data);
        if (other == object || other->health <= 0) continue;
        SDL_Rect other_box = game_object_box_at(other, other->x, other->y);
        if (check_collision(&box, &other_box)) return other;
    }
    return nullptr;
}

void game_object_manager_setup() {
    // Any earlier list is freed first; its objects are left as they are.
    list_free(objects);
    objects = list_new(game_object_free);
}

void game_object_manager_quit() {
    list_free(objects);
    objects = nullptr;
    SDL_FreeSurface(player_sheet);
    player_sheet = nullptr;
}

void game_object_manager_register_object(GameObject* object) {
    if (objects) list_add(objects, object);
}

void game_object_manager_reset() {
    list_free(objects);
    objects = list_new(game_object_free);
}

void game_object_manager_free_players() {
    if (!players) return;
    for (ListNode* node = players->first; node; node = node->next) {
        auto* player = static_cast<GameObject*>(node->data);
        // Each player leaves the registered list before it is freed, so the manager loops never
        // reach a freed player.
        game_object_manager_remove_object(player);
        player_free(player);
    }
    list_free(players);
    players = nullptr;
}

void game_object_manager_remove_object(GameObject* object) {
    if (!objects) return;
    ListNode* node = list_find(objects, object);
    // Only the first node holding the object is removed.
    if (node) list_remove(objects, node);
}

GameObject* game_object_manager_get_object_with_id(int id) {
    if (!objects) return nullptr;
    // A linear walk in which the first object with the id wins.
    for (ListNode* node = objects->first; node; node = node->next) {
        auto* object = static_cast<GameObject*>(node->data);
        if (object->id == id) return object;
    }
    return nullptr;
}

void game_object_manager_update() {
    if (!objects) return;
    for (ListNode* node = objects->first; node;) {
        // The next node is read before the call, so the walk survives the current node being
        // removed during it.
        ListNode* next = node->next;
        game_object_update(static_cast<GameObject*>(node->data));
        node = next;
    }
}

void game_object_manager_draw() {
    if (!objects) return;
    for (ListNode* node = objects->first; node;) {
        ListNode* next = node->next;
        // Drawn relative to the local player, whom game_object_draw places at the screen centre.
        game_object_draw(static_cast<GameObject*>(node->data), client_get_player());
        node = next;
    }
}
