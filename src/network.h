// ENet start-up, the dispatch of the client's network events, and the game's
// messages: JSON texts, one per reliable packet on channel 1.
#pragma once

#include "structs.h"

#include <cstddef>

// Starts ENet for the process; ends the process with status 1 when it cannot.
void network_setup();
void network_quit();

void network_event_manager_setup();
void network_event_manager_quit();
void network_event_manager_register_callback(void (*callback)(ENetEvent* event));
// Services the client's host and hands every event to every callback; a
// received packet is destroyed after the last callback has seen it.
void network_event_manager_update();

void network_send_join_message(ENetHost* host, ENetPeer* peer, GameObject* object, Map* map);
void network_send_update_message(ENetHost* host, ENetPeer* peer, GameObject* object);
void network_send_kill_message(ENetHost* host, ENetPeer* peer, GameObject* object);
void network_send_respawn_message(ENetHost* host, ENetPeer* peer, GameObject* object);
void network_send_hit_message(ENetHost* host, ENetPeer* peer, GameObject* source,
                              GameObject* target);
void network_send_end_game_message(ENetHost* host, ENetPeer* peer, GameObject* winner);

// Sends size bytes of message and its NUL as one reliable packet on channel
// 1. Takes ownership of message (allocated with malloc): it is freed with the
// packet, also when ENet refuses it.
void network_send_message(ENetHost* host, ENetPeer* peer, int size, char* message);

// Decodes a NUL-terminated text; null when it is not a game message. The
// caller releases the message with free.
NetworkMessage* network_message_new(const char* json);
// Decodes a received packet, reading no further than its length.
NetworkMessage* network_message_new_from_packet(const ENetPacket* packet);
