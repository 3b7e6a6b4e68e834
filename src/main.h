// The program's entry and its exit handler.
#pragma once

// Shuts down the client, the server and ENet, in that order.
void game_quit();
