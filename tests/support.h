// Helpers shared by the test programs.
#pragma once

#include <SDL.h>
#include <enet/enet.h>

#include <functional>
#include <string>
#include <vector>

// Opens the game's window on the test display (SDL video and the graphics
// manager), and closes it again.
void test_open_window();
void test_close_window();

// A fresh empty folder under the system's temporary folder.
std::string test_temporary_folder();

// Writes a 24-bit BMP drawn as text rows: '#' white, '.' black, 'g' grey,
// 'r' red. Returns 0 when the file cannot be written.
int test_write_bmp(const std::string& path, const std::vector<std::string>& rows);

// An ENet host on 127.0.0.1 at a port the system picks (host->address.port),
// with room for that many peers; null when it cannot be made.
ENetHost* test_enet_host_listen(size_t peers);

// Services each host in turn, without waiting, until done() holds or a
// bounded number of rounds has passed; returns done(). Each event goes to its
// host's handler, and a received packet is destroyed after the handler. A host
// without a handler is serviced without an event record: ENet then keeps its
// events queued for a later service call.
using TestEnetHandler = std::function<void(const ENetEvent& event)>;
bool test_enet_pump(ENetHost* a, const TestEnetHandler& on_a, ENetHost* b,
                    const TestEnetHandler& on_b, const std::function<bool()>& done);
