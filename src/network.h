// ENet start-up, the dispatch of the client's network events, and the game's
// messages: JSON texts, one per reliable packet on channel 1.
#pragma once

#include "structs.h"

#include <cstddef>

// Starts ENet for the process; ends the process with status 1, silently, when
// it cannot.
void network_setup();
void network_quit();

// The callbacks live from set-up to quit; quit frees them and is harmless
// without a set-up. Registering before set-up, or without memory for the
// record, drops the callback.
void network_event_manager_setup();
void network_event_manager_quit();
// Registering the same callback twice makes it run twice per event.
void network_event_manager_register_callback(void (*callback)(ENetEvent* event));
// Services the client's host (client_get_host, fetched anew before every
// call) and hands every pending event to every callback; a received packet
// is destroyed after the last callback has seen it, so callbacks must not
// keep the event, its packet or the packet's data. It waits for the network
// 10 ms at most in all (network_service_within); what arrives after that is
// left, in order, for the next update.
void network_event_manager_update();

// One call of a frame's service loop, whose waiting is bounded in all:
// services the host, waiting no longer than what is left of wait
// milliseconds since started (enet_time_get when the loop began); once they
// are spent, only hands out events the host has already received, without
// reading the network. Returns what enet_host_service returns: 0 when there
// is nothing (more) for this frame.
int network_service_within(ENetHost* host, ENetEvent* event, enet_uint32 started, enet_uint32 wait);

// The senders build the message's text and send it with network_send_message.
// With a null host, peer or object (or a map without a name) the message is
// dropped, as it is when memory runs out. The join sender also writes
// "json: <text>" to standard output, without a line end.
void network_send_join_message(ENetHost* host, ENetPeer* peer, GameObject* object, Map* map);
void network_send_update_message(ENetHost* host, ENetPeer* peer, GameObject* object);
void network_send_kill_message(ENetHost* host, ENetPeer* peer, GameObject* object);
void network_send_respawn_message(ENetHost* host, ENetPeer* peer, GameObject* object);
void network_send_hit_message(ENetHost* host, ENetPeer* peer, GameObject* source,
                              GameObject* target);
void network_send_end_game_message(ENetHost* host, ENetPeer* peer, GameObject* winner);

// Sends size bytes of message and its NUL as one reliable packet on channel
// 1, flushed at once unless its host's flushes are held. Takes ownership of
// message (allocated with malloc): the packet refers to it and frees it when
// ENet destroys the packet; when ENet refuses the packet (the peer is not
// connected) it is destroyed at once. A null host or peer drops the message.
void network_send_message(ENetHost* host, ENetPeer* peer, int size, char* message);
// Messages sent on this host from now on are queued without a flush; its
// owner flushes (enet_host_flush) when it has sent what it had to say. One
// host at a time; null flushes every send again. A host must not be
// destroyed while held.
void network_hold_flushes(ENetHost* host);

// The texts the senders put on the wire, without sending them. Each returns a
// NUL-terminated text allocated with malloc, which the caller frees; null
// when an argument is null or memory runs out. The map's name is cut to its
// first 63 characters.
char* network_message_text_join(const GameObject* object, const Map* map);
char* network_message_text_update(const GameObject* object);
char* network_message_text_kill(const GameObject* object);
char* network_message_text_respawn(const GameObject* object);
char* network_message_text_hit(const GameObject* source, const GameObject* target);
char* network_message_text_end_game(const GameObject* winner);

// Decodes a NUL-terminated text; null when it is not a game message (not a
// JSON object, a type outside 1 to 8) or memory runs out. A map name longer
// than 31 characters is cut to 31. The caller releases the message with free.
NetworkMessage* network_message_new(const char* json);
// Decodes a received packet, reading no further than its length: the text
// ends at the first NUL or at the packet's end.
NetworkMessage* network_message_new_from_packet(const ENetPacket* packet);
