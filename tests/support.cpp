#include "support.h"

#include "graphics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

void test_open_window() {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_TRUE(graphics_manager_setup()) << SDL_GetError();
}

void test_close_window() {
    graphics_manager_quit();
    SDL_Quit();
}

std::string test_temporary_folder() {
    char pattern[] = "/tmp/skarvo-test-XXXXXX";
    const char* folder = mkdtemp(pattern);
    return folder ? folder : "/tmp";
}

int test_write_bmp(const std::string& path, const std::vector<std::string>& rows) {
    const int height = static_cast<int>(rows.size());
    const int width = height ? static_cast<int>(rows[0].size()) : 0;
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
        SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 24, 0x0000ff, 0x00ff00, 0xff0000, 0),
        SDL_FreeSurface);
    if (!surface) return 0;
    auto* pixels = static_cast<Uint8*>(surface->pixels);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            Uint8 red = 0, green = 0, blue = 0;
            switch (rows[y][x]) {
            case '#': red = green = blue = 255; break;
            case 'g': red = green = blue = 128; break;
            case 'r': red = 200; break;
            default: break;
            }
            Uint8* pixel = pixels + y * surface->pitch + x * 3;
            pixel[0] = red;
            pixel[1] = green;
            pixel[2] = blue;
        }
    }
    return SDL_SaveBMP(surface.get(), path.c_str()) == 0;
}

ENetHost* test_enet_host_listen(size_t peers) {
    ENetAddress address;
    if (enet_address_set_host(&address, "127.0.0.1") != 0) return nullptr;
    address.port = 0;
    return enet_host_create(&address, peers, 0, 0, 0);
}

namespace {

void test_enet_service(ENetHost* host, const TestEnetHandler& handler) {
    if (!host) return;
    if (!handler) {
        enet_host_service(host, nullptr, 0);
        return;
    }
    ENetEvent event;
    while (enet_host_service(host, &event, 0) > 0) {
        handler(event);
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
}

}  // namespace

bool test_enet_pump(ENetHost* a, const TestEnetHandler& on_a, ENetHost* b,
                    const TestEnetHandler& on_b, const std::function<bool()>& done) {
    // Loopback datagrams are queued by the time sendto returns, so a few
    // rounds suffice; the bound only stops a test that went wrong.
    for (int round = 0; round < 20000 && !done(); round++) {
        test_enet_service(a, on_a);
        test_enet_service(b, on_b);
    }
    return done();
}
