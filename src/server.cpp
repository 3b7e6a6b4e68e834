#include "server.h"

#include <cstdlib>

void server_setup() {}
void server_update() {}
void server_quit() {}
ServerClient* server_client_new() { return static_cast<ServerClient*>(calloc(1, sizeof(ServerClient))); }
void server_client_free(void* data) { free(data); }
