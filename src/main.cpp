#include "main.h"

#include "client.h"
#include "network.h"
#include "server.h"

#include <cstdlib>

int main(int, char**) {
    // Registered first, so it runs on every exit that follows.
    atexit(game_quit);
    network_setup();
    if (!client_setup()) return 1;
    client_run();
    return 0;
}

void game_quit() {
    client_quit();
    server_quit();
    network_quit();
}
