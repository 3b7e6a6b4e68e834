#include "network.h"

#include <cstdlib>

void network_setup() {
    if (enet_initialize() != 0) exit(1);
}
void network_quit() { enet_deinitialize(); }
void network_event_manager_setup() {}
void network_event_manager_quit() {}
void network_event_manager_register_callback(void (*)(ENetEvent*)) {}
void network_event_manager_update() {}
void network_send_join_message(ENetHost*, ENetPeer*, GameObject*, Map*) {}
void network_send_update_message(ENetHost*, ENetPeer*, GameObject*) {}
void network_send_kill_message(ENetHost*, ENetPeer*, GameObject*) {}
void network_send_respawn_message(ENetHost*, ENetPeer*, GameObject*) {}
void network_send_hit_message(ENetHost*, ENetPeer*, GameObject*, GameObject*) {}
void network_send_end_game_message(ENetHost*, ENetPeer*, GameObject*) {}
void network_send_message(ENetHost*, ENetPeer*, int, char* message) { free(message); }
NetworkMessage* network_message_new(const char*) { return nullptr; }
NetworkMessage* network_message_new_from_packet(const ENetPacket*) { return nullptr; }
