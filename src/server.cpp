#include "server.h"

#include "client.h"
#include "console.h"
#include "game-object.h"
#include "list.h"
#include "network.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr enet_uint16 server_port = 8899;
constexpr size_t max_players = 32;
// Every game message is far smaller; a peer cannot make us assemble more.
constexpr size_t max_packet_size = 4096;
constexpr enet_uint8 game_channel = 1;
constexpr float spawn_x = 100.0f;
constexpr float spawn_y = 100.0f;
constexpr int hit_damage = 35;
constexpr int winning_score = 19;

ENetHost* host = nullptr;
List* objects = nullptr;
List* clients = nullptr;
int next_game_object_id = 0;

// The map announced to peers that join while the hosting client has none
// loaded: the one the server was started with. Only its name is used.
char started_map_name[64];
Map started_map = {nullptr, nullptr, started_map_name};

Map* server_current_map() {
    Map* map = client_get_map();
    return map ? map : &started_map;
}

GameObject* client_object(ListNode* node) { return static_cast<ServerClient*>(node->data)->object; }

ENetPeer* client_peer(ListNode* node) { return static_cast<ServerClient*>(node->data)->peer; }

void server_spawn(GameObject* object) {
    object->x = spawn_x;
    object->y = spawn_y;
    object->speed = 0.0f;
    object->health = 100;
}

void server_send_kill_to_all(GameObject* victim) {
    for (ListNode* node = clients->first; node; node = node->next)
        network_send_kill_message(host, client_peer(node), victim);
}

void server_handle_connect(ENetEvent* event) {
    ServerClient* client = server_client_new();
    GameObject* object = game_object_new();
    if (!client || !object) {
        free(client);
        free(object);
        enet_peer_reset(event->peer);
        return;
    }
    next_game_object_id++;
    client->object = object;
    client->peer = event->peer;
    // ENet narrows a peer's window of reliable data in flight to a single
    // datagram a round trip whenever round trips grow longer than the
    // quickest of late. Players acknowledge once a frame, so a hiccup of a
    // frame or two is enough, and at a few hundred relays a second the queue
    // then grows until the peer times out. The window never narrows here.
    enet_peer_throttle_configure(event->peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                 ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
    object->id = next_game_object_id;
    object->angle = 0.0f;
    object->width = 25;
    object->height = 25;
    server_spawn(object);
    event->peer->data = client;

    Map* map = server_current_map();
    network_send_join_message(host, client->peer, object, map);
    for (ListNode* node = clients->first; node; node = node->next) {
        network_send_join_message(host, client->peer, client_object(node), map);
        if (client_object(node)->id != object->id)
            network_send_join_message(host, client_peer(node), object, map);
    }

    GameObject* victim = game_object_simple_object_collision(object, objects);
    list_add(clients, client);
    list_add(objects, object);
    if (!victim) return;
    victim->health = 0;
    for (ListNode* node = clients->first; node; node = node->next) {
        auto* other = static_cast<ServerClient*>(node->data);
        if (other->object == victim) other->score--;
        network_send_kill_message(host, other->peer, victim);
    }
}

void server_handle_disconnect(ENetEvent* event) {
    printf("Server: disconnect.\n");
    // ENet hands this peer slot to the next connection: what is said to the
    // departed player from now on must not reach a stranger.
    auto* client = static_cast<ServerClient*>(event->peer->data);
    if (client) client->peer = nullptr;
    event->peer->data = nullptr;
}

void server_handle_update(ServerClient* sender, const NetworkMessageUpdate& update) {
    GameObject* object = sender->object;
    object->x = update.x;
    object->y = update.y;
    object->angle = update.angle;
    object->speed = update.speed;
    for (ListNode* node = clients->first; node; node = node->next)
        if (client_object(node)->id != object->id)
            network_send_update_message(host, client_peer(node), object);
}

void server_handle_respawn(ServerClient* sender) {
    GameObject* object = sender->object;
    server_spawn(object);
    GameObject* victim = game_object_simple_object_collision(object, objects);
    for (ListNode* node = clients->first; node; node = node->next)
        network_send_update_message(host, client_peer(node), object);
    if (!victim) return;
    victim->health = 0;
    server_send_kill_to_all(victim);
}

void server_handle_hit(ServerClient* sender, const NetworkMessageHit& hit) {
    GameObject* target = nullptr;
    for (ListNode* node = clients->first; node && !target; node = node->next)
        if (client_object(node)->id == hit.target) target = client_object(node);
    if (!target) return;
    target->health -= hit_damage;
    if (target->health >= 1) return;
    server_send_kill_to_all(target);
    sender->score++;
    char line[64];
    snprintf(line, sizeof line, "player %d score is %d", sender->object->id, sender->score);
    console_print(line);
    if (sender->score <= winning_score) return;
    for (ListNode* node = clients->first; node; node = node->next)
        network_send_end_game_message(host, client_peer(node), sender->object);
}

void server_handle_receive(ENetEvent* event) {
    auto* sender = static_cast<ServerClient*>(event->peer->data);
    // Game messages travel on their own channel only; whatever else a peer
    // sends, or a peer we hold no record of, is dropped.
    NetworkMessage* message = sender && event->channelID == game_channel
                                  ? network_message_new_from_packet(event->packet)
                                  : nullptr;
    if (message) {
        switch (message->type) {
        case NETWORK_MESSAGE_UPDATE: server_handle_update(sender, message->update); break;
        case NETWORK_MESSAGE_RESPAWN: server_handle_respawn(sender); break;
        case NETWORK_MESSAGE_HIT: server_handle_hit(sender, message->hit); break;
        default: break;
        }
    }
    free(message);
    enet_packet_destroy(event->packet);
}

}  // namespace

void server_setup() {
    if (!clients) clients = list_new(server_client_free);
    if (!objects) objects = list_new(nullptr);
    if (host) return;
    Map* map = client_get_map();
    snprintf(started_map_name, sizeof started_map_name, "%s", map ? map->name : "");
    ENetAddress address = {ENET_HOST_ANY, server_port};
    host = enet_host_create(&address, max_players, 0, 0, 0);
    if (!host) return;
    host->maximumPacketSize = max_packet_size;
    // Every update goes to every other player: flushed per send, 31 players
    // would ask for a datagram per relay, some 56,000 a second, and each
    // flush walks every peer. The update flushes once instead.
    network_hold_flushes(host);
}

void server_update() {
    if (!host) return;
    ENetEvent event;
    // 1 ms of waiting in all: with players sending every frame, a gap of 1 ms
    // in their traffic may never come, and the frame would wait for it.
    // Whatever arrives later is handled, in order, next frame.
    const enet_uint32 started = enet_time_get();
    while (network_service_within(host, &event, started, 1) > 0) {
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: server_handle_connect(&event); break;
        case ENET_EVENT_TYPE_DISCONNECT: server_handle_disconnect(&event); break;
        case ENET_EVENT_TYPE_RECEIVE: server_handle_receive(&event); break;
        default: break;
        }
    }
    // Everything said in this update leaves now, in the order it was said.
    enet_host_flush(host);
}

void server_quit() {
    list_free(clients);
    clients = nullptr;
    list_free(objects);
    objects = nullptr;
    if (host) {
        network_hold_flushes(nullptr);
        enet_host_destroy(host);
    }
    host = nullptr;
}

ServerClient* server_client_new() {
    return static_cast<ServerClient*>(calloc(1, sizeof(ServerClient)));
}

void server_client_free(void* data) {
    auto* client = static_cast<ServerClient*>(data);
    // The server's copy of a player is referred to by nothing outside the
    // server, so it goes with its record.
    free(client->object);
    free(client);
}
