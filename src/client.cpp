/*
 * Holds the client's state in file-scope globals: the map, the local player, the ENet host and
 * peer, a list of flying gibs, one shared bullet and the cursor surfaces. client_setup brings up
 * SDL, graphics, the managers, the console and the callbacks, and creates the gib list, the bullet
 * and the cursors. client_frame then runs one pass: time, the hosted server, network and input
 * events, shooting, then world and gib updates when a map is loaded, and finally drawing and the
 * flip. client_connect and client_disconnect build and tear down the ENet host, and disconnecting
 * also drops the map and players. client_quit releases everything and resets the globals so that
 * client_setup can run again.
 */
#include "client.h"

#include "client-callbacks.h"
#include "console.h"
#include "game-object.h"
#include "graphics.h"
#include "input.h"
#include "list.h"
#include "map.h"
#include "network.h"
#include "server.h"
#include "sprite.h"
#include "time.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr const char* font_file = "gfx/tessel-font.bmp";
constexpr const char* gib_file = "gfx/gib1.png";
constexpr const char* welcome_rule = "--------------------------------------------------------";

// client_run loops while this is 1; client_quit sets it to 0 and client_setup sets it back to 1.
int running = 1;
Map* map = nullptr;
GameObject* player = nullptr;
// A non-null host is what client_is_connected reports as connected; peer is set and cleared along
// with it.
ENetHost* host = nullptr;
ENetPeer* peer = nullptr;
List* gibs = nullptr;
// One bullet serves every shot: health 0 means idle and 1 means in flight.
GameObject* bullet = nullptr;
// Always points at one of the two surfaces below and owns neither; client_quit frees those two.
SDL_Surface* cursor_surface = nullptr;
SDL_Surface* cursor_surface_regular = nullptr;
SDL_Surface* cursor_surface_shooting = nullptr;
int cursor_x = 0;
int cursor_y = 0;

// Every gib draws from one sheet, loaded with the first gib and kept until the
// client shuts down.
SDL_Surface* gib_sheet = nullptr;

// A settled gib leaves the list for good: its sprite goes with it, the shared
// sheet stays.
void gib_free(void* data) {
    auto* gib = static_cast<GameObject*>(data);
    if (gib->sprite) {
        // A gib sprite holds exactly one animation (see gib_sprite_new), so freeing the current
        // one frees them all.
        sprite_animation_free(gib->sprite->current_animation);
        free(gib->sprite->animations);
        sprite_free(gib->sprite);
    }
    free(gib);
}

Sprite* gib_sprite_new() {
    // If loading fails, the sheet stays null, the sprite gets a null surface, and the load is
    // tried again for the next gib.
    if (!gib_sheet) gib_sheet = graphics_manager_load_surface(gib_file);
    Sprite* sprite = sprite_new();
    if (!sprite) return nullptr;
    auto** animations = static_cast<SpriteAnimation**>(calloc(1, sizeof(SpriteAnimation*)));
    SpriteAnimation* animation = sprite_animation_new(0, 0, 1000);
    // On a partial failure, what was allocated is released and no sprite is returned.
    if (!animations || !animation) {
        free(animations);
        sprite_animation_free(animation);
        sprite_free(sprite);
        return nullptr;
    }
    animations[0] = animation;
    sprite->surface = gib_sheet;
    // Each gib is a fixed 16 by 16 frame that does not rotate with its angle.
    sprite->width = 16;
    sprite->height = 16;
    sprite->rotatable = 0;
    sprite->animations = animations;
    sprite->current_animation = animation;
    return sprite;
}

void client_draw_gibs() {
    for (ListNode* node = gibs->first; node;) {
        ListNode* next = node->next;
        game_object_draw(static_cast<GameObject*>(node->data), player);
        node = next;
    }
}

void client_print_welcome() {
    console_print(welcome_rule);
    console_print("welcome to the skarvo game!");
    console_print("play deathmatch against your friends in a top down view");
    console_print("type /help followed by enter to get help");
    console_print("press f1 to toggle console");
    console_print(welcome_rule);
}

}  // namespace

int client_setup() {
    // Seeds rand for the gib positions, speeds and angles drawn by random_number.
    srand(static_cast<unsigned>(time(nullptr)));
    running = 1;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        printf("error: could not start SDL video: %s\n", SDL_GetError());
        return 0;
    }
    if (!graphics_manager_setup()) {
        printf("error: could not open the 800x600 window: %s\n", SDL_GetError());
        return 0;
    }
    input_event_manager_setup();
    network_event_manager_setup();
    game_object_manager_setup();
    if (!console_setup(graphics_manager_get_screen_width(),
                       graphics_manager_get_screen_height())) {
        printf("error: could not set up the console: font %s is missing or unreadable\n",
               font_file);
        return 0;
    }
    client_print_welcome();
    console_activate();
    register_client_callbacks();
    gibs = list_new(gib_free);
    bullet = game_object_new();
    bullet->width = 2;
    bullet->height = 2;
    bullet->do_collision = bullet_collision;
    // The system cursor is hidden because client_draw_cursor paints its own cursor each frame.
    SDL_ShowCursor(SDL_DISABLE);
    cursor_surface_regular = graphics_manager_load_surface("gfx/cursor.png");
    cursor_surface_shooting = graphics_manager_load_surface("gfx/cursor_shooting.png");
    cursor_surface = cursor_surface_regular;
    return 1;
}

void client_run() {
    while (running) client_frame();
}

void client_frame() {
    // Time is updated first, so client_update_gibs uses this frame's elapsed time.
    time_manager_update();
    server_update();
    network_event_manager_update();
    input_event_manager_update();
    // While the left button is held, a dead player asks to respawn and a living one fires when the
    // bullet is idle. Each call checks its own condition, so at most one of the two acts.
    if (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) {
        player_respawn();
        player_shoot();
    }
    // Without a map nothing in the world moves, but the console and cursor still draw.
    if (map) {
        client_update_gibs();
        game_object_manager_update();
    }
    client_draw_frame();
    graphics_manager_update();
}

void client_draw_frame() {
    // Only what the console leaves visible is worth drawing of the world: the
    // rows below it when it is shown.
    SDL_Surface* screen = graphics_manager_get_video_surface();
    const int covered_rows = console_get_covered_rows();
    // When the console covers 200 rows of a 600-row screen, the clip is y 200, height 400;
    // std::max keeps the height at 0 if the console covers more than the screen.
    SDL_Rect below_console = {0, static_cast<Sint16>(covered_rows), static_cast<Uint16>(screen->w),
                              static_cast<Uint16>(std::max(screen->h - covered_rows, 0))};
    SDL_SetClipRect(screen, &below_console);
    // A map that fills the screen paints over every pixel the black would.
    if (!map || !map_fills_screen(map, player)) graphics_manager_clear_screen();
    if (map) {
        map_draw(map, player);
        client_draw_gibs();
        game_object_manager_draw();
    }
    // Clipping is lifted, so the console and cursor draw over the whole screen.
    SDL_SetClipRect(screen, nullptr);
    console_draw();
    client_draw_cursor();
}

void client_quit() {
    running = 0;
    // The local player pointer is cleared before the manager frees the players it points at.
    player = nullptr;
    console_quit();
    game_object_manager_free_players();
    game_object_manager_quit();
    network_event_manager_quit();
    input_event_manager_quit();
    graphics_manager_quit();
    SDL_Quit();
    // list_free releases each remaining gib through gib_free.
    list_free(gibs);
    gibs = nullptr;
    // The process is ending; releasing the rest keeps leak checkers quiet and
    // lets tests set the client up again.
    if (host) enet_host_destroy(host);
    host = nullptr;
    peer = nullptr;
    map_unload(map);
    map = nullptr;
    free(bullet);
    bullet = nullptr;
    SDL_FreeSurface(cursor_surface_regular);
    SDL_FreeSurface(cursor_surface_shooting);
    SDL_FreeSurface(gib_sheet);
    // The shared sheet is freed once here, never by a single gib.
    cursor_surface = cursor_surface_regular = cursor_surface_shooting = gib_sheet = nullptr;
    cursor_x = cursor_y = 0;
}

void client_log(const char* message) { printf("%s\n", message); }

// True from the moment the host is created, before the server has answered.
int client_is_connected() { return host != nullptr; }

Map* client_get_map() { return map; }

GameObject* client_get_player() { return player; }

GameObject* client_get_bullet() { return bullet; }

ENetHost* client_get_host() { return host; }

ENetPeer* client_get_peer() { return peer; }

List* client_get_gibs() { return gibs; }

void client_set_player(GameObject* object) { player = object; }

void client_change_cursor() {
    cursor_surface =
        cursor_surface == cursor_surface_regular ? cursor_surface_shooting : cursor_surface_regular;
}

void client_set_cursor_positon(int x, int y) {
    cursor_x = x;
    cursor_y = y;
}

// The image's pixel (7, 7) is the hot spot under the pointer.
void client_draw_cursor() { graphics_manager_draw_surface_simple(cursor_surface, cursor_x - 7, cursor_y - 7); }

// Rectangles are half-open, so edges that only touch do not collide: a at x 0 with w 10 and b at x
// 10 give a_right 10 <= b_left 10, so 0.
int check_collision(const SDL_Rect* a, const SDL_Rect* b) {
    const int a_left = a->x, a_right = a->x + a->w, a_top = a->y, a_bottom = a->y + a->h;
    const int b_left = b->x, b_right = b->x + b->w, b_top = b->y, b_bottom = b->y + b->h;
    if (a_bottom <= b_top) return 0;
    if (a_top >= b_bottom) return 0;
    if (a_right <= b_left) return 0;
    if (a_left >= b_right) return 0;
    return 1;
}

int random_number(int min, int max) { return min + rand() % (max - min + 1); }

// Wraps at most one turn: 350 + 20 gives 10. A result of exactly 360 or 0 is kept as it is.
float add_to_angle(float angle, float value) {
    float result = angle + value;
    if (result > 360.0f) return result - 360.0f;
    if (result < 0.0f) return result + 360.0f;
    return result;
}

void add_gib(float origin_x, float origin_y) {
    GameObject* gib = game_object_new();
    if (!gib) return;
    // A null sprite is allowed here; gib_free skips it.
    gib->sprite = gib_sprite_new();
    // The gib starts within 2 pixels of the truncated origin on each axis.
    gib->x = static_cast<float>(
        random_number(sprite_truncate(origin_x - 2.0), sprite_truncate(origin_x + 2.0)));
    gib->y = static_cast<float>(
        random_number(sprite_truncate(origin_y - 2.0), sprite_truncate(origin_y + 2.0)));
    gib->speed = static_cast<float>(random_number(8, 14) / 10.0);
    gib->angle = static_cast<float>(random_number(0, 359));
    gib->width = 16;
    gib->height = 16;
    gib->health = 1;
    list_add(gibs, gib);
}

void add_blod(float origin_x, float origin_y) {
    // Without a map the blood is dropped.
    if (!map) return;
    map_add_blood(map, sprite_truncate(origin_x), sprite_truncate(origin_y));
}

// Gibs move and slow down, and settle into the map picture once slow enough.
void client_update_gibs() {
    if (!map || !gibs) return;
    double frame_time = time_manager_get_last_frame_time();
    for (ListNode* node = gibs->first; node;) {
        ListNode* next = node->next;
        auto* gib = static_cast<GameObject*>(node->data);
        game_object_update_no_object_collision(gib);
        // Each frame takes frame_time / 500 of the current speed: a frame time of 16 cuts 3.2%, so
        // the speed decays geometrically instead of reaching 0.
        gib->speed = static_cast<float>(gib->speed + (frame_time / -500.0) * gib->speed);
        // Below 0.01 the gib is stamped into the map picture and removed from the list, which
        // releases it through gib_free.
        if (static_cast<double>(gib->speed) <= 0.01) {
            map_add_gib(map, gib);
            // next was read before the removal, so the walk continues past the freed node.
            list_remove(gibs, node);
        }
        node = next;
    }
}

int client_connect(const char* hostname, int port) {
    ENetAddress address;
    // An unresolved name leaves the current connection alone.
    if (enet_address_set_host(&address, hostname) != 0) return 0;
    address.port = static_cast<enet_uint16>(port);
    // An existing connection is dropped only once the new name has resolved, and that unloads its
    // map and players.
    client_disconnect();
    // enet_host_create here allows 16 peers, the default channel limit and no bandwidth caps.
    host = enet_host_create(nullptr, 16, 0, 0, 0);
    if (!host) return 0;
    // No game message comes near this; a peer cannot make us assemble more.
    host->maximumPacketSize = 4096;
    peer = enet_host_connect(host, &address, 2, 0);
    // 1 means a connection attempt has started; its success arrives later as an ENet connect
    // event.
    return peer != nullptr;
}

void client_disconnect() {
    // Without a host nothing happens, and a map loaded without a connection stays.
    if (!host) return;
    enet_host_destroy(host);
    host = nullptr;
    peer = nullptr;
    if (map) {
        map_unload(map);
        map = nullptr;
    }
    game_object_manager_free_players();
    // After the reset the bullet is no longer registered until the next join registers it again.
    game_object_manager_reset();
    player = nullptr;
}

int client_set_map(const char* filename) {
    // The new map loads before the old one is released, so a failed load keeps the current map.
    Map* loaded = map_load(filename);
    if (!loaded) return 0;
    map_unload(map);
    map = loaded;
    return 1;
}

void player_shoot() {
    // One bullet at a time: a shot needs a living player and an idle bullet.
    if (!player || player->health <= 0 || bullet->health != 0) return;
    // origin lets bullet_collision skip the shooter.
    bullet->origin = player;
    bullet->health = 1;
    bullet->x = player->x;
    bullet->y = player->y;
    bullet->angle = player->angle;
    bullet->speed = 5.0f;
}

int bullet_collision(GameObject* bullet_object, GameObject* target) {
    // A null target ends the flight and the bullet idles.
    if (!target) {
        bullet_object->health = 0;
        return 0;
    }
    // Returning 1 lets the bullet pass through its own shooter.
    if (target == bullet_object->origin) return 1;
    // A hit is reported as the local player's, and the bullet stops at the first other object.
    network_send_hit_message(host, peer, player, target);
    if (map) map_add_blood(map, sprite_truncate(target->x), sprite_truncate(target->y));
    bullet_object->health = 0;
    return 0;
}

void player_respawn() {
    // Only a player whose health is exactly 0 asks the server to respawn it; its health comes back
    // through later updates.
    if (!player || player->health != 0) return;
    network_send_respawn_message(host, peer, player);
}
