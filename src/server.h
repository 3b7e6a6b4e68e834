// The listen server hosted inside the game on UDP port 8899: numbers and
// spawns the players, relays movement, applies hits, keeps the scores.
#pragma once

#include "structs.h"

// Starts hosting unless already hosting. The name of the map loaded at that
// moment is kept for peers that join while the client has no map.
void server_setup();
// Services the server's host; returns at once when not hosting.
void server_update();
// Stops hosting; identifiers keep counting on the next server_setup.
void server_quit();

ServerClient* server_client_new();
void server_client_free(void* data);
