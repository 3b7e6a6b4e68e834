// A swarm of bots playing on one host over loopback, each with its own ENet
// client host, speaking the game's protocol through the network module. The
// swarm checks what the server relays: every bot's update carries a sequence
// number in its position, so that each other bot can tell a relay that is
// missing, repeated or out of order, and how long it took.
#pragma once

#include "histogram.h"

#include <cstdint>

constexpr int swarm_max_bots = 31;

struct SwarmOptions {
    int port;
    int bots;
    // Per bot and second.
    double update_rate;
    double hit_rate;
    double garbage_rate;
    // Seconds.
    double respawn_delay;
    double vanish_every;
    // The player whose relayed updates time the host's frames; 0 picks the
    // lowest identifier that is none of ours (the host's player joins first).
    int frame_player;
};

// What happened over a stretch of time. Counts are of messages unless named
// otherwise.
struct SwarmFigures {
    uint64_t sent;
    uint64_t received;
    uint64_t updates_sent;
    uint64_t relays_checked;
    uint64_t hits_sent;
    uint64_t respawns_sent;
    uint64_t garbage_sent;
    // Deaths of our bots, each counted once by its victim.
    uint64_t kills;
    // Kill messages about the frame player, as one bot sees them.
    uint64_t frame_player_kills;
    uint64_t end_games;
    uint64_t missing;
    uint64_t out_of_order;
    // Bots: left without a word, could not connect, lost their server.
    uint64_t vanished;
    uint64_t refused;
    uint64_t lost;
    // From a bot's update to its relay's arrival at another bot.
    Histogram latency;
    // Between two relayed updates of the frame player at one bot.
    Histogram frame;
    // The longest the swarm itself went without looking at its sockets.
    int64_t longest_step_gap;
};

struct Swarm;

// Microseconds on a clock that only goes forward.
int64_t swarm_clock();

// Creates the bots and starts their connections to 127.0.0.1 at the port;
// null, with a line on standard error, when ENet refuses a host. The caller
// has started ENet (network_setup) and releases the swarm with swarm_free.
Swarm* swarm_new(const SwarmOptions* options);
// Disconnects nobody: hosts are destroyed as they stand. Accepts null.
void swarm_free(Swarm* swarm);

// Waits for traffic until the deadline at most, then services every bot that
// has something, and sends what is due (unless sending has stopped).
void swarm_step(Swarm* swarm, int64_t deadline);
// Ends updates, hits, garbage and vanishing; bots go on receiving.
void swarm_stop_sending(Swarm* swarm);
// Counts as missing every update a bot sent that some bot still connected
// has not received yet. Call once, after sending stopped and the relays in
// flight have had time to arrive. (Before that, a relay counts as missing
// once a later one from the same sender has come and it has not, for a
// second.)
void swarm_count_undelivered(Swarm* swarm);
// Counts the bots still connecting as refused, and drops them.
void swarm_give_up_connecting(Swarm* swarm);
// Says goodbye from every connected bot, servicing until the server has
// answered or the deadline has passed.
void swarm_disconnect(Swarm* swarm, int64_t deadline);

// Bots connected and playing now.
int swarm_playing(const Swarm* swarm);
// Bots playing or still connecting.
int swarm_connected(const Swarm* swarm);
// The figures since the last swarm_take_interval, which starts a new
// interval and adds the ended one to the total.
SwarmFigures swarm_take_interval(Swarm* swarm);
const SwarmFigures* swarm_total(const Swarm* swarm);
// The frame player's identifier, 0 while unknown.
int swarm_frame_player(const Swarm* swarm);
