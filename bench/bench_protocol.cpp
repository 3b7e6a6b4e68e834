// Cost of building and of decoding each message text, against a plain
// snprintf of the same text (the floor).
#include "network.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int runs = 100000;
constexpr int rounds = 5;

// Nanoseconds per run of work, the best of a few rounds after one to warm up.
template <typename Work>
double nanoseconds_per_run(Work work) {
    // One untimed pass warms the caches and allocator before the timed rounds.
    for (int i = 0; i < runs; i++) work();
    double best = 0;
    for (int round = 0; round < rounds; round++) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; i++) work();
        const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
        const double per_run = spent.count() / runs;
        // best starts at 0, so the first round seeds it and later rounds can only lower it.
        if (round == 0 || per_run < best) best = per_run;
    }
    return best;
}

// Keeps the compiler from dropping work whose result is unused.
volatile size_t sink;

template <typename Build, typename Floor>
void measure(const char* name, Build build, Floor floor) {
    // Built once up front, both to check it against the floor and to serve as the input every
    // decode run parses.
    char* text = build();
    char expected[512];
    floor(expected, sizeof expected);
    // The built text must match snprintf's byte for byte, or the whole run stops with exit code 1.
    if (!text || strcmp(text, expected) != 0) {
        printf("%-9s the built text differs from the floor's: %s\n", name, text ? text : "(null)");
        exit(1);
    }
    const double floor_ns = nanoseconds_per_run([&] {
        char buffer[512];
        sink = static_cast<size_t>(floor(buffer, sizeof buffer));
    });
    const double encode_ns = nanoseconds_per_run([&] {
        char* built = build();
        // Reading the first byte keeps the build from being dropped. Each run frees its text, so
        // the encode cost includes allocation and release.
        sink = built[0];
        free(built);
    });
    const double decode_ns = nanoseconds_per_run([&] {
        // Every run decodes the same text, so the figure is the steady cost of one parse plus its
        // free.
        NetworkMessage* message = network_message_new(text);
        sink = static_cast<size_t>(message->type);
        free(message);
    });
    // The bytes column counts the terminating null; each ratio is that cost divided by the
    // snprintf floor.
    printf("%-9s %5zu %12.0f %10.0f %6.1fx %10.0f %6.1fx\n", name, strlen(text) + 1, floor_ns,
           encode_ns, encode_ns / floor_ns, decode_ns, decode_ns / floor_ns);
    free(text);
}

}  // namespace

int main() {
    // Value-initialized, so fields not set below, such as move_backward, are 0 in both the built
    // text and the floor's.
    GameObject player{};
    player.id = 2;
    player.x = 100.5f;
    // %f prints six decimals, so 100 appears as 100.000000 and 100.5f as 100.500000 in both texts.
    player.y = 100;
    player.angle = 45;
    player.speed = 1.8f;
    player.health = 65;
    player.move_forward = 1;
    GameObject shooter{};
    shooter.id = 1;
    char name[] = "gfx/one";
    Map map{};
    map.name = name;

    // Header columns are sized to line up with the row format in measure.
    printf("%-9s %5s %12s %10s %7s %10s %7s\n", "message", "bytes", "snprintf ns", "encode ns",
           "ratio", "decode ns", "ratio");
    measure(
        "join", [&] { return network_message_text_join(&player, &map); },
        [&](char* buffer, size_t size) {
            // This format is the shape the join builder must produce exactly, with the fields in
            // this order.
            return snprintf(buffer, size,
                            "{\"type\":%d,\"id\":%d,\"x\":%f,\"y\":%f,\"angle\":%f,\"speed\":%f,"
                            "\"map\":\"%s\"}",
                            NETWORK_MESSAGE_JOIN, player.id, static_cast<double>(player.x),
                            static_cast<double>(player.y), static_cast<double>(player.angle),
                            static_cast<double>(player.speed), map.name);
        });
    measure(
        "update", [&] { return network_message_text_update(&player); },
        [&](char* buffer, size_t size) {
            return snprintf(buffer, size,
                            "{\"type\":%d,\"id\":%d,\"x\":%f,\"y\":%f,\"angle\":%f,\"speed\":%f,"
                            "\"health\":%d,\"move_forward\":%d,\"move_backward\":%d,"
                            "\"strafe_left\":%d,\"strafe_right\":%d}",
                            NETWORK_MESSAGE_UPDATE, player.id, static_cast<double>(player.x),
                            static_cast<double>(player.y), static_cast<double>(player.angle),
                            static_cast<double>(player.speed), player.health, player.move_forward,
                            player.move_backward, player.strafe_left, player.strafe_right);
        });
    measure(
        "kill", [&] { return network_message_text_kill(&player); },
        [&](char* buffer, size_t size) {
            // Kill and respawn have the same shape and differ only in their type number.
            return snprintf(buffer, size, "{\"type\":%d,\"id\":%d}", NETWORK_MESSAGE_KILL, player.id);
        });
    measure(
        "respawn", [&] { return network_message_text_respawn(&player); },
        [&](char* buffer, size_t size) {
            return snprintf(buffer, size, "{\"type\":%d,\"id\":%d}", NETWORK_MESSAGE_RESPAWN,
                            player.id);
        });
    measure(
        "hit", [&] { return network_message_text_hit(&shooter, &player); },
        [&](char* buffer, size_t size) {
            // The shooter is the source and the player the target, in the order passed to
            // network_message_text_hit.
            return snprintf(buffer, size, "{\"type\":%d,\"source\":%d,\"target\":%d}",
                            NETWORK_MESSAGE_HIT, shooter.id, player.id);
        });
    measure(
        "end game", [&] { return network_message_text_end_game(&shooter); },
        [&](char* buffer, size_t size) {
            return snprintf(buffer, size, "{\"type\":%d,\"winner\":%d}", NETWORK_MESSAGE_END_GAME,
                            shooter.id);
        });
    // Always 0: only a text that differs from its floor fails the run, through exit in measure.
    return 0;
}
