/*
 * Routes the player's input events, ENet events and console commands into the client;
 * register_client_callbacks hooks every handler into its manager once. Movement keys set or clear
 * one flag each on the local player, and mouse motion turns that player to face the pointer and
 * sends an update, but only while the player has health left. Received packets are decoded into a
 * NetworkMessage, dispatched by type to the client_handle_* functions and freed. The first join
 * sets up the local player and loads the map the server names, once map_name_refusal accepts the
 * name. The /map command loads a map, hosts a local server and connects to it, while /connect
 * stops any hosted server and joins a remote one.
 */
#include "client-callbacks.h"

#include "client.h"
#include "console.h"
#include "game-object.h"
#include "graphics.h"
#include "input.h"
#include "network.h"
#include "server.h"
#include "string.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The one port used both by the server hosted through /map and by every outgoing connection.
constexpr int server_port = 8899;
// 31 characters, so that "loading map " and the name fit in the 64-byte console line.
constexpr size_t max_map_name_length = 31;

// The last pointer position seen while the local player was alive; only player_rotate reads or
// writes it.
int pointer_x = 0;
int pointer_y = 0;

// A dead local player counts as absent, so input cannot move or turn it until it respawns.
GameObject* living_local_player() {
    GameObject* player = client_get_player();
    return player && player->health > 0 ? player : nullptr;
}

// Sets one movement flag of the living local player from a press or release
// of its key.
void player_set_flag(const SDL_Event* event, SDLKey key, int GameObject::*flag) {
    // Any other event type leaves the flag as it was.
    if (event->type != SDL_KEYDOWN && event->type != SDL_KEYUP) return;
    if (event->key.keysym.sym != key) return;
    GameObject* player = living_local_player();
    // A press sets the flag to 1 and a release to 0, so the player keeps moving only while the key
    // is held.
    if (player) player->*flag = event->type == SDL_KEYDOWN;
}

// A map name from a server becomes a path this client opens: only a short
// relative name inside the game's folder is accepted.
const char* map_name_refusal(std::string_view name) {
    // Checks run in order and the first one that fails is reported; nullptr means the name may be
    // loaded.
    if (name.empty()) return "it is empty";
    if (name.size() > max_map_name_length) return "it is too long";
    if (name.front() == '/') return "it is an absolute path";
    for (char c : name) {
        if (c == '\\') return "it holds a backslash";
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "it holds a control character";
    }
    // Splits on '/' and refuses any segment that is exactly "..": "gfx/../x" is refused while
    // "gfx/..x" passes. The <= bound makes the loop also check the empty segment after a trailing
    // slash, and it ends once start moves past the end.
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return "it leaves the game's folder";
        start = end + 1;
    }
    return nullptr;
}

void client_load_server_map(const char* name) {
    char line[64];
    // The name is echoed before it is checked, and snprintf cuts it off to fit the 64-byte line.
    snprintf(line, sizeof line, "loading map %s", name);
    console_print(line);
    if (const char* refusal = map_name_refusal(name)) {
        printf("error: not loading the server's map: %s.\n", refusal);
    } else {
        client_set_map(name);
    }
    // The console is hidden whether or not the map loaded.
    console_deactivate();
}

// The new player is not registered here; each caller decides how.
GameObject* client_add_player(const NetworkMessageJoin& join) {
    GameObject* player = player_new(join.id);
    if (!player) return nullptr;
    game_object_set_x(player, join.x);
    game_object_set_y(player, join.y);
    return player;
}

void client_handle_join(const NetworkMessageJoin& join) {
    // A local player already exists, so this join is for someone else and adds a remote player to
    // the manager.
    if (client_get_player()) {
        printf("Creating other player: %d\n", join.id);
        GameObject* other = client_add_player(join);
        if (other) game_object_manager_register_object(other);
        return;
    }
    printf("Creating player: %d\n", join.id);
    GameObject* player = client_add_player(join);
    if (!player) return;
    // The bullet first and the local player second: the bullet then passes
    // its shooter before anyone else.
    game_object_manager_reset();
    game_object_manager_register_object(client_get_bullet());
    game_object_manager_register_object(player);
    client_set_player(player);
    // A map already loaded, as with one chosen by /map, is kept, and the server's name is then
    // ignored.
    if (!client_get_map()) client_load_server_map(join.map);
}

void client_handle_update(const NetworkMessageUpdate& update) {
    // Updates for unknown ids are dropped. The local player is overwritten too, including its
    // health and movement flags.
    GameObject* object = game_object_manager_get_object_with_id(update.id);
    if (!object) return;
    object->x = update.x;
    object->y = update.y;
    object->angle = update.angle;
    object->speed = update.speed;
    object->health = update.health;
    object->move_forward = update.move_forward;
    object->move_backward = update.move_backward;
    object->strafe_left = update.strafe_left;
    object->strafe_right = update.strafe_right;
}

void client_handle_kill(const NetworkMessageKill& kill) {
    GameObject* object = game_object_manager_get_object_with_id(kill.id);
    // A kill for an unknown id does nothing.
    if (object) player_kill(object);
}

void client_handle_end_game(const NetworkMessageEndGame& end) {
    char line[64];
    snprintf(line, sizeof line, "player %d won the game", end.winner);
    console_print("----------------------");
    console_print("game over");
    console_print(line);
    console_print("----------------------");
    // Freezing stops F1 from hiding the result (see toggle_console), and the console is then
    // shown.
    console_freeze();
    console_activate();
}

}  // namespace

void register_client_callbacks() {
    input_event_manager_register_callback(quit);
    input_event_manager_register_callback(toggle_console);
    input_event_manager_register_callback(player_move_forward);
    input_event_manager_register_callback(player_move_backward);
    input_event_manager_register_callback(player_strafe_left);
    input_event_manager_register_callback(player_strafe_right);
    input_event_manager_register_callback(player_rotate);
    input_event_manager_register_callback(change_cursor);
    input_event_manager_register_callback(escape_quit);

    // On every ENet event each of the three network handlers runs and acts only on its own event
    // type.
    network_event_manager_register_callback(connect_to_server);
    network_event_manager_register_callback(disconnect_from_server);
    network_event_manager_register_callback(handle_network_message);

    console_register_command_callback(quit_command);
    console_register_command_callback(map_command);
    console_register_command_callback(connect_command);
    console_register_command_callback(help_command);
}

void quit(SDL_Event* event) {
    if (event->type == SDL_QUIT) exit(0);
}

void toggle_console(SDL_Event* event) {
    if (event->type == SDL_KEYDOWN && event->key.keysym.sym == SDLK_F1 && !console_is_frozen())
        console_toggle_active();
}

void player_move_forward(SDL_Event* event) { player_set_flag(event, SDLK_w, &GameObject::move_forward); }

void player_move_backward(SDL_Event* event) { player_set_flag(event, SDLK_s, &GameObject::move_backward); }

void player_strafe_left(SDL_Event* event) { player_set_flag(event, SDLK_a, &GameObject::strafe_left); }

void player_strafe_right(SDL_Event* event) { player_set_flag(event, SDLK_d, &GameObject::strafe_right); }

void player_rotate(SDL_Event* event) {
    if (event->type != SDL_MOUSEMOTION) return;
    if (GameObject* player = living_local_player()) {
        pointer_x = event->motion.x;
        pointer_y = event->motion.y;
        const int dx = pointer_x - graphics_manager_get_screen_width() / 2;
        const int dy = pointer_y - graphics_manager_get_screen_height() / 2;
        float radians = static_cast<float>(atan2(dy, dx));
        // atan2 gives (-π, π]; adding 2π to negatives gives [0, 2π), and the next line turns that
        // into degrees. With the pointer at (500, 250) on an 800 by 600 screen, dx = 100 and dy =
        // -50, so atan2 gives -0.464 rad, which becomes 5.820 rad and then about 333.4 degrees.
        if (radians < 0) radians = static_cast<float>(radians + 6.2831853);
        player->angle = static_cast<float>(radians * 57.29577957855229);
        // An update goes out on every motion event while the player is alive.
        network_send_update_message(client_get_host(), client_get_peer(), player);
    }
    // The drawn cursor follows the pointer even while the player is dead or absent.
    client_set_cursor_positon(event->motion.x, event->motion.y);
}

void change_cursor(SDL_Event* event) {
    // Runs on both press and release, so the shooting cursor shows only while the left button is
    // held.
    if ((event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP) &&
        event->button.button == SDL_BUTTON_LEFT)
        client_change_cursor();
}

void escape_quit(SDL_Event* event) {
    if (event->type == SDL_KEYDOWN && event->key.keysym.sym == SDLK_ESCAPE) exit(0);
}

void connect_to_server(ENetEvent* event) {
    if (event->type == ENET_EVENT_TYPE_CONNECT) client_log("connected, waiting for information...");
}

void disconnect_from_server(ENetEvent* event) {
    if (event->type != ENET_EVENT_TYPE_DISCONNECT) return;
    client_log("disconnected from server.");
    // Dropping the host also unloads the map and frees every player (see client_disconnect).
    client_disconnect();
}

void handle_network_message(ENetEvent* event) {
    if (event->type != ENET_EVENT_TYPE_RECEIVE) return;
    NetworkMessage* message = network_message_new_from_packet(event->packet);
    // Packets that do not decode are ignored.
    if (!message) return;
    switch (message->type) {
    case NETWORK_MESSAGE_JOIN: client_handle_join(message->join); break;
    case NETWORK_MESSAGE_UPDATE: client_handle_update(message->update); break;
    case NETWORK_MESSAGE_KILL: client_handle_kill(message->kill); break;
    case NETWORK_MESSAGE_END_GAME: client_handle_end_game(message->end); break;
    // Other message types, such as hit or respawn, have no effect on the client.
    default: break;
    }
    // The message is freed with free after any type, including ignored ones.
    free(message);
}

void quit_command(String* command, String**, int) {
    if (string_compare(command, "quit")) exit(0);
}

void map_command(String* command, String** arguments, int num_arguments) {
    if (!string_compare(command, "map") || num_arguments != 1) return;
    const char* name = arguments[0]->data;
    char line[64];
    snprintf(line, sizeof line, "changing map to %s...", name);
    client_log(line);
    // Dropping a connection unloads the map, so an old connection goes first
    // and the map is loaded again: the hosted server must announce this one.
    int loaded = client_set_map(name);
    if (loaded && client_is_connected()) {
        client_disconnect();
        loaded = client_set_map(name);
    }
    // If the map loaded but the reload after disconnecting failed, the old connection has already
    // been dropped.
    if (!loaded) {
        snprintf(line, sizeof line, "error: could not find map %s.", name);
        client_log(line);
        return;
    }
    // Hosts a server on this machine and joins it on the same port.
    server_setup();
    client_connect("127.0.0.1", server_port);
}

void connect_command(String* command, String** arguments, int num_arguments) {
    if (!string_compare(command, "connect")) return;
    if (num_arguments != 1) {
        client_log("usage /connect host");
        return;
    }
    char line[64];
    snprintf(line, sizeof line, "trying to connect to %s:8899...", arguments[0]->data);
    client_log(line);
    // Any server hosted by this client is stopped before the remote attempt.
    server_quit();
    // A name that does not resolve leaves the current connection in place, and the error is
    // logged.
    if (!client_connect(arguments[0]->data, server_port)) client_log("error: could not connect.");
}

void help_command(String* command, String**, int) {
    if (!string_compare(command, "help")) return;
    console_print("type /help to show this help");
    console_print("type /map name of map to start server,");
    console_print("     choose between gfx/one or gfx/snow");
    console_print("type /connect ip number to connect to a server");
    console_print("type /quit to quit");
}
