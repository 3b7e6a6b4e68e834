/*
 * Checks the latency histogram's percentile and merge arithmetic, then runs a swarm of bots
 * against the game's in-process listen server and against a relay that misbehaves on purpose.
 * play() drives each run by the microsecond clock: it pumps the server or relay, steps the swarm,
 * stops sending when the playing time is up, and keeps looping for 300 ms of grace before counting
 * what never arrived. FaultyRelay numbers players on connect, keeps each id in its peer's data
 * pointer, and passes every update to the other peers, dropping, swapping or repeating some by a
 * running count.
 */
#include "histogram.h"
#include "network.h"
#include "server.h"
#include "swarm.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Samples are microseconds, as the expected values show: a single 700 µs sample reads as 0.7 ms.
struct PercentileCase {
    std::vector<int64_t> samples;
    double fraction;
    double milliseconds;
};

TEST(Histogram, PercentilesAreTheTopOfTheirBucketButNeverPastTheLargestSample) {
    // The median of 100, 200, 300 and 400 is the second sample, whose bucket tops out at 200 µs,
    // so 0.2 ms; an empty histogram reads 0, and the tenth percentile of ten samples, the -5,
    // reads 0 ms.
    const std::vector<PercentileCase> cases = {
        {{}, 0.5, 0.0},
        {{700}, 0.99, 0.7},
        {{100, 200, 300, 400}, 0.5, 0.2},
        {{100, 200, 300, 400}, 1.0, 0.4},
        // 10 us wide from 1 ms: 1234 lies in the bucket up to 1240.
        {{1234, 5000}, 0.5, 1.24},
        // 1 ms wide from 100 ms, and beyond 10 s all in the last bucket.
        {{150500, 20000000}, 0.5, 151.0},
        {{150500, 20000000}, 1.0, 20000.0},
        {{-5, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0.1, 0.0},
    };
    for (const auto& row : cases) {
        Histogram histogram{};
        // Clearing runs even on a value-initialised histogram, so each row starts from the cleared
        // state.
        histogram_clear(&histogram);
        for (int64_t sample : row.samples) histogram_add(&histogram, sample);
        EXPECT_NEAR(histogram_percentile_ms(&histogram, row.fraction), row.milliseconds, 1e-9)
            << "fraction " << row.fraction << " of " << row.samples.size() << " samples";
    }
}

// After merging, a holds 10, 30 and 90000 µs: three samples, a maximum of 90 ms taken from b, and
// a median of 30 µs that reads 0.03 ms.
TEST(Histogram, MergingAddsCountsAndKeepsTheLargerMaximum) {
    Histogram a{}, b{};
    histogram_add(&a, 10);
    histogram_add(&b, 90000);
    histogram_add(&b, 30);
    histogram_merge(&a, &b);
    EXPECT_EQ(a.samples, 3u);
    EXPECT_DOUBLE_EQ(histogram_max_ms(&a), 90.0);
    EXPECT_NEAR(histogram_percentile_ms(&a, 0.5), 0.03, 1e-9);
}

// Runs the swarm beside whatever pump() serves, for the given playing time,
// then lets the relays in flight arrive and counts what never came.
template <typename Pump>
SwarmFigures play(Swarm* swarm, double seconds, Pump pump) {
    // One and a half seconds of play ends sending 1,500,000 µs later; 300,000 µs more are left for
    // relays still in flight.
    const int64_t sending_ends = swarm_clock() + static_cast<int64_t>(seconds * 1e6);
    const int64_t ends = sending_ends + 300000;
    for (int64_t now = swarm_clock(); now < ends; now = swarm_clock()) {
        // Called on every pass once sending time is up, while pumping and stepping go on until the
        // grace period ends.
        if (now >= sending_ends) swarm_stop_sending(swarm);
        pump();
        // The pump runs before each step, and the step is handed a time 1000 µs past the clock
        // reading.
        swarm_step(swarm, now + 1000);
    }
    // Undelivered relays are counted, the last interval is closed, and the running totals are
    // returned by value.
    swarm_count_undelivered(swarm);
    swarm_take_interval(swarm);
    return *swarm_total(swarm);
}

SwarmOptions quiet_options(int port, int bots) {
    // Value-initialised, so the hit, garbage and vanish settings stay zero unless a test sets
    // them.
    SwarmOptions options{};
    options.port = port;
    options.bots = bots;
    options.update_rate = 60.0;
    options.respawn_delay = 0.05;
    return options;
}

// The game's own listen server, in this process, with everything the bots
// can do to it at once: hits that kill, respawns, garbage between the
// messages, a bot that leaves without a word.
TEST(Swarm, PlaysAgainstTheListenServerWithoutLosingARelay) {
    network_setup();
    server_setup();
    SwarmOptions options = quiet_options(8899, 4);
    options.hit_rate = 30.0;
    options.garbage_rate = 20.0;
    // A vanish every 0.8 s fits once into 1.5 s of play, matching the single vanish expected
    // below.
    options.vanish_every = 0.8;
    Swarm* swarm = swarm_new(&options);
    ASSERT_NE(swarm, nullptr);

    const SwarmFigures figures = play(swarm, 1.5, [] { server_update(); });

    EXPECT_EQ(figures.missing, 0u);
    EXPECT_EQ(figures.out_of_order, 0u);
    EXPECT_GT(figures.relays_checked, 100u);
    EXPECT_GT(figures.latency.samples, 100u);
    EXPECT_GT(figures.kills, 0u);
    EXPECT_GT(figures.respawns_sent, 0u);
    EXPECT_GT(figures.garbage_sent, 10u);
    EXPECT_EQ(figures.vanished, 1u);
    EXPECT_EQ(figures.refused + figures.lost, 0u);
    // All four bots count as playing at the end, the vanished one included.
    EXPECT_EQ(swarm_playing(swarm), 4);
    swarm_free(swarm);
    server_quit();
    network_quit();
}

enum class Fault { none, drop, swap, repeat };

// A relay that misbehaves on purpose: it numbers its players, tells each its
// own join, and passes every update on to the others, now and then wrongly.
struct FaultyRelay {
    ENetHost* host = nullptr;
    Fault fault = Fault::none;
    std::vector<ENetPeer*> peers;
    // Per receiver and sender: order only holds within one sender's stream.
    std::map<std::pair<ENetPeer*, int>, char*> held;
    // Counts every relay attempt across all streams; the faults pick their victims by this count.
    int relayed = 0;
    // Pre-incremented, so the first player gets id 1.
    int next_id = 0;
    // Clock reading of the last update received; serve() releases held texts after 100 ms without
    // one.
    int64_t last_update = 0;
    char map_name[8] = "yard";
    Map map = {nullptr, nullptr, map_name};

    void relay(ENetPeer* to, GameObject* object) {
        relayed++;
        char* text = network_message_text_update(object);
        // A dropped text is freed and never sent, leaving a gap in that sender's stream.
        if (fault == Fault::drop && relayed % 7 == 0) {
            free(text);
            return;
        }
        const auto stream = std::make_pair(to, object->id);
        // Every fifth relay is held unless its stream already holds one, so a held text is never
        // overwritten; the next relay on that stream goes out first and the held one after it,
        // swapping the pair.
        if (fault == Fault::swap && relayed % 5 == 0 && !held.count(stream)) {
            held[stream] = text;
            return;
        }
        network_send_message(host, to, static_cast<int>(strlen(text)), text);
        if (held.count(stream)) {
            network_send_message(host, to, static_cast<int>(strlen(held[stream])), held[stream]);
            held.erase(stream);
        }
        // The recursive call raises relayed past the multiple of 11, so the update goes out a
        // second time just once.
        if (fault == Fault::repeat && relayed % 11 == 0) relay(to, object);
    }

    // Once the updates have stopped, what is held goes out after all.
    void release_held() {
        for (auto& [stream, text] : held)
            network_send_message(host, stream.first, static_cast<int>(strlen(text)), text);
        held.clear();
    }

    void serve() {
        // Held texts are flushed once no update has come for 100,000 µs, so a swap near the end of
        // sending arrives late rather than never.
        if (swarm_clock() - last_update > 100000) release_held();
        ENetEvent event;
        // Zero timeout: drains the queued events and returns to the play loop.
        while (enet_host_service(host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                GameObject object{};
                object.id = ++next_id;
                // The id rides in the peer's data pointer, so later updates can be credited to
                // their sender.
                event.peer->data = reinterpret_cast<void*>(static_cast<intptr_t>(object.id));
                // The join carries a zeroed object with the new id and the map named yard.
                network_send_join_message(host, event.peer, &object, &map);
                peers.push_back(event.peer);
            }
            if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
            // Anything other than an update, or a packet that does not parse, is just freed with
            // its packet.
            NetworkMessage* message = network_message_new_from_packet(event.packet);
            if (message && message->type == NETWORK_MESSAGE_UPDATE) {
                last_update = swarm_clock();
                GameObject object{};
                object.id = static_cast<int>(reinterpret_cast<intptr_t>(event.peer->data));
                object.x = message->update.x;
                object.y = message->update.y;
                for (ENetPeer* peer : peers)
                    if (peer != event.peer) relay(peer, &object);
            }
            free(message);
            enet_packet_destroy(event.packet);
        }
    }
};

// What each fault should show in the swarm's figures, as yes-or-no expectations.
struct FaultCase {
    const char* name;
    Fault fault;
    bool missing;
    bool out_of_order;
};

TEST(Swarm, TellsAMissingRepeatedOrReorderedRelay) {
    // A repeat is expected to count as out of order, not missing, and so is a swap, since the held
    // text is still sent.
    const std::vector<FaultCase> cases = {
        {"faithful", Fault::none, false, false},
        {"drops one in seven", Fault::drop, true, false},
        {"swaps one in five with the next", Fault::swap, false, true},
        {"repeats one in eleven", Fault::repeat, false, true},
    };
    network_setup();
    for (const auto& row : cases) {
        FaultyRelay relay;
        relay.fault = row.fault;
        // Listens for up to four peers; the bots connect to whatever port it got.
        relay.host = test_enet_host_listen(4);
        ASSERT_NE(relay.host, nullptr);
        SwarmOptions options = quiet_options(relay.host->address.port, 3);
        Swarm* swarm = swarm_new(&options);
        ASSERT_NE(swarm, nullptr);

        const SwarmFigures figures = play(swarm, 0.5, [&] { relay.serve(); });

        EXPECT_GT(figures.relays_checked, 50u) << row.name;
        EXPECT_EQ(figures.missing > 0, row.missing) << row.name << ": missing " << figures.missing;
        EXPECT_EQ(figures.out_of_order > 0, row.out_of_order)
            << row.name << ": out of order " << figures.out_of_order;
        swarm_free(swarm);
        // Texts still held go out after the swarm is freed and before the host is destroyed.
        relay.release_held();
        enet_host_destroy(relay.host);
    }
    network_quit();
}

}  // namespace
