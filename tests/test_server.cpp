#include "client.h"
#include "console.h"
#include "input.h"
#include "server.h"
#include "support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Flushes per host, counted on their way to ENet.
std::map<const ENetHost*, int> flushes;

// While a feeder is set, every packet another host sends makes the feeder
// send its next update to the server at once, as a player who never pauses
// would: there is always more on its way while the server works. The angle
// numbers the updates. It stops far beyond what one update can take, so
// that a loop without a bound fails instead of hanging.
ENetPeer* feeder = nullptr;
int feeder_id = 0;
int fed = 0;
constexpr int most_fed = 100000;

std::string feeder_update_text(int id, float angle);

}  // namespace

extern "C" void enet_host_flush(ENetHost* host) {
    static const auto real =
        reinterpret_cast<void (*)(ENetHost*)>(dlsym(RTLD_NEXT, "enet_host_flush"));
    flushes[host]++;
    real(host);
}

extern "C" int enet_peer_send(ENetPeer* peer, enet_uint8 channel, ENetPacket* packet) {
    using Send = int (*)(ENetPeer*, enet_uint8, ENetPacket*);
    static const auto real = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "enet_peer_send"));
    const int result = real(peer, channel, packet);
    if (feeder && peer->host != feeder->host && fed < most_fed) {
        const std::string text = feeder_update_text(feeder_id, static_cast<float>(++fed));
        real(feeder, 1,
             enet_packet_create(text.c_str(), text.size() + 1, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(feeder->host);
    }
    return result;
}

namespace {

// A player as the server sees it: a plain ENet client host on loopback.
struct Player {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool connected = false;
    std::vector<std::string> received;
    int id = 0;
};

std::string format(const char* pattern, auto... values) {
    char text[256];
    snprintf(text, sizeof text, pattern, values...);
    return text;
}

std::string join_text(int id, float x, float y, const char* map) {
    return format(R"({"type":1,"id":%d,"x":%f,"y":%f,"angle":0.000000,"speed":0.000000,"map":"%s"})",
                  id, x, y, map);
}
std::string spawn_join_text(int id) { return join_text(id, 100, 100, "yard"); }
std::string update_text(int id, float x, float y, float angle, float speed, int health) {
    return format(
        R"({"type":3,"id":%d,"x":%f,"y":%f,"angle":%f,"speed":%f,"health":%d,"move_forward":0,"move_backward":0,"strafe_left":0,"strafe_right":0})",
        id, x, y, angle, speed, health);
}
std::string kill_text(int id) { return format(R"({"type":5,"id":%d})", id); }
std::string end_text(int id) { return format(R"({"type":8,"winner":%d})", id); }
std::string hit_text(int source, int target) {
    return format(R"({"type":7,"source":%d,"target":%d})", source, target);
}
// An update as a client sends it.
std::string sent_update_text(int id, float x, float y, float angle) {
    return format(R"({"type":3,"id":%d,"x":%f,"y":%f,"angle":%f,"speed":1.800000,"health":77,"move_forward":1,"move_backward":0,"strafe_left":0,"strafe_right":0})",
                  id, x, y, angle);
}
std::string feeder_update_text(int id, float angle) {
    return sent_update_text(id, 300, 300, angle);
}

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_open_window();
        ASSERT_EQ(mkdir("gfx", 0755), 0);
        ASSERT_TRUE(test_write_font_bmp("gfx/tessel-font.bmp"));
        input_event_manager_setup();
        ASSERT_TRUE(console_setup(800, 600));
        ASSERT_TRUE(test_write_bmp("yard.bmp", {"....", "....", "...."}));
        ASSERT_TRUE(test_write_bmp("yard-description.bmp", {"....", "....", "...."}));
        ASSERT_TRUE(client_set_map("yard"));
        ASSERT_EQ(enet_initialize(), 0);
        server_setup();
    }

    void TearDown() override {
        for (auto& player : players)
            if (player->host) enet_host_destroy(player->host);
        players.clear();
        server_quit();
        console_quit();
        input_event_manager_quit();
        test_close_window();
        enet_deinitialize();
    }

    // One round: the server's service, then every player's pending events.
    void pump_round() {
        server_update();
        for (auto& player : players) {
            ENetEvent event;
            while (player->host && enet_host_service(player->host, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_CONNECT) player->connected = true;
                if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
                const ENetPacket* packet = event.packet;
                EXPECT_EQ(event.channelID, 1);
                EXPECT_GT(packet->dataLength, 0u);
                EXPECT_EQ(packet->data[packet->dataLength - 1], 0) << "no NUL after the text";
                player->received.emplace_back(reinterpret_cast<const char*>(packet->data));
                enet_packet_destroy(event.packet);
            }
        }
    }

    // Bounded: each idle round waits at most a millisecond in the server.
    bool pump_until(const std::function<bool()>& done, int rounds = 3000) {
        for (int round = 0; round < rounds; round++) {
            if (done()) return true;
            pump_round();
        }
        return done();
    }

    // Lets whatever is still on its way arrive.
    void settle() {
        for (int round = 0; round < 60; round++) pump_round();
    }

    Player* add_player() {
        auto player = std::make_unique<Player>();
        player->host = enet_host_create(nullptr, 1, 2, 0, 0);
        EXPECT_NE(player->host, nullptr);
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = 8899;
        player->peer = enet_host_connect(player->host, &address, 2, 0);
        players.push_back(std::move(player));
        return players.back().get();
    }

    // A player that is connected and has its own join, which names its id.
    Player* join() {
        Player* player = add_player();
        EXPECT_TRUE(pump_until([&] { return !player->received.empty(); }));
        if (!player->received.empty())
            sscanf(player->received[0].c_str(), R"({"type":1,"id":%d)", &player->id);
        return player;
    }

    void send(Player* player, const std::string& text, enet_uint8 channel = 1) {
        ENetPacket* packet =
            enet_packet_create(text.c_str(), text.size() + 1, ENET_PACKET_FLAG_RELIABLE);
        ASSERT_EQ(enet_peer_send(player->peer, channel, packet), 0);
        enet_host_flush(player->host);
    }

    void send_update(Player* player, int id, float x, float y, float angle) {
        send(player, sent_update_text(id, x, y, angle));
    }

    // What has reached the player's host, without a word from the server.
    static void receive_without_server(Player* player) {
        ENetEvent event;
        for (int round = 0; round < 100; round++) {
            while (enet_host_service(player->host, &event, 0) > 0) {
                if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
                player->received.emplace_back(reinterpret_cast<const char*>(event.packet->data));
                enet_packet_destroy(event.packet);
            }
        }
    }

    int server_flushes() const {
        int count = 0;
        for (const auto& [host, flushed] : flushes) {
            bool of_a_player = false;
            for (const auto& player : players) of_a_player |= player->host == host;
            if (!of_a_player) count += flushed;
        }
        return count;
    }

    std::vector<std::unique_ptr<Player>> players;
    TemporaryFolder folder;
};

using Texts = std::vector<std::string>;

// The first test of this program meets the first identifier of the process.
TEST_F(ServerTest, TheFirstConnectionIsPlayerOneAndLearnsOnlyOfItself) {
    Player* first = join();
    settle();
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(first->received, Texts{spawn_join_text(1)});
}

TEST_F(ServerTest, ASecondConnectionLearnsOfTheFirstAndKillsItOnTheSpawnPoint) {
    Player* first = join();
    Player* second = join();
    ASSERT_TRUE(pump_until([&] { return first->received.size() >= 3 && second->received.size() >= 3; }));
    settle();
    EXPECT_EQ(second->id, first->id + 1);
    EXPECT_EQ(second->received,
              (Texts{spawn_join_text(second->id), spawn_join_text(first->id), kill_text(first->id)}));
    EXPECT_EQ(first->received,
              (Texts{spawn_join_text(first->id), spawn_join_text(second->id), kill_text(first->id)}));

    // The spawn-point death cost the first player a point: its first kill
    // brings it back to 0.
    for (int hit = 0; hit < 3; hit++) send(first, hit_text(first->id, second->id));
    ASSERT_TRUE(pump_until([&] { return second->received.size() >= 4; }));
    settle();
    EXPECT_EQ(first->received.back(), kill_text(second->id));
    EXPECT_EQ(second->received.back(), kill_text(second->id));
    EXPECT_TRUE(test_console_shows(format("player %d score is 0", first->id), 0));
}

TEST_F(ServerTest, AnUpdateMovesTheSendersCopyAndReachesEveryoneElse) {
    Player* first = join();
    Player* second = join();
    Player* third = join();
    ASSERT_TRUE(pump_until([&] { return third->received.size() >= 4; }));
    settle();
    const size_t first_count = first->received.size();
    // The update claims to be about the second player; it moves the sender.
    send_update(first, second->id, 150.5f, 90, 45);
    ASSERT_TRUE(pump_until([&] { return third->received.size() >= 5 && second->received.size() >= 4; }));
    settle();
    // The first player died on the spawn point: the relay carries the
    // server's health and no movement flags.
    const std::string relayed = update_text(first->id, 150.5f, 90, 45, 1.8f, 0);
    EXPECT_EQ(second->received.back(), relayed);
    EXPECT_EQ(third->received.back(), relayed);
    EXPECT_EQ(first->received.size(), first_count) << "the sender got its own update back";

    // A newcomer hears of the first player where it last was.
    Player* fourth = join();
    ASSERT_TRUE(pump_until([&] { return fourth->received.size() >= 2; }));
    EXPECT_EQ(fourth->received[1], format(R"({"type":1,"id":%d,"x":150.500000,"y":90.000000,"angle":45.000000,"speed":1.800000,"map":"yard"})", first->id));
}

TEST_F(ServerTest, ARespawnOntoALivingPlayerKillsItWithoutScoring) {
    Player* first = join();
    Player* second = join();
    ASSERT_TRUE(pump_until([&] { return first->received.size() >= 3 && second->received.size() >= 3; }));
    settle();
    send_update(first, first->id, 100, 100, 90);
    send(first, R"({"type":6,"id":999})");
    ASSERT_TRUE(pump_until([&] { return second->received.size() >= 6; }));
    settle();
    const std::string respawned = update_text(first->id, 100, 100, 90, 0, 100);
    EXPECT_EQ(first->received, (Texts{spawn_join_text(first->id), spawn_join_text(second->id),
                                      kill_text(first->id), respawned, kill_text(second->id)}));
    EXPECT_EQ(Texts(second->received.end() - 2, second->received.end()),
              (Texts{respawned, kill_text(second->id)}));
    // Score unchanged by the respawn: still -1 from the spawn-point death.
    send(first, hit_text(first->id, second->id));
    ASSERT_TRUE(pump_until([&] { return second->received.size() >= 7; }));
    EXPECT_TRUE(test_console_shows(format("player %d score is 0", first->id), 0));
}

TEST_F(ServerTest, HitsWoundKillScoreAndPastNineteenEndTheGame) {
    Player* first = join();
    Player* second = join();
    ASSERT_TRUE(pump_until([&] { return second->received.size() >= 3; }));
    settle();
    // 100 -> 65 -> 30: wounded, nothing said.
    send(first, hit_text(first->id, second->id));
    send(first, hit_text(first->id, second->id));
    settle();
    EXPECT_EQ(second->received.size(), 3u);
    // -5: killed; the shooter's score goes from -1 to 0.
    send(first, hit_text(0, second->id));
    ASSERT_TRUE(pump_until([&] { return second->received.size() >= 4; }));
    EXPECT_EQ(second->received.back(), kill_text(second->id));
    EXPECT_TRUE(test_console_shows(format("player %d score is 0", first->id), 0));

    // A dead player hit again dies again: nineteen more kills reach 19.
    for (int hit = 0; hit < 19; hit++) send(first, hit_text(first->id, second->id));
    ASSERT_TRUE(pump_until([&] { return second->received.size() >= 23; }));
    settle();
    for (const auto& text : second->received) EXPECT_NE(text.find(R"("type":8)"), 1u) << text;

    // The kill to 20 and the kill to 21 each announce the winner after the kill.
    send(first, hit_text(first->id, second->id));
    send(first, hit_text(first->id, second->id));
    ASSERT_TRUE(pump_until([&] { return first->received.size() >= 27 && second->received.size() >= 27; }));
    settle();
    const Texts ending{kill_text(second->id), end_text(first->id), kill_text(second->id), end_text(first->id)};
    for (Player* player : {first, second})
        EXPECT_EQ(Texts(player->received.end() - 4, player->received.end()), ending);
    EXPECT_TRUE(test_console_shows(format("player %d score is 21", first->id), 0));
    EXPECT_TRUE(test_console_shows(format("player %d score is 20", first->id), 1));

    // A hit naming nobody changes nothing.
    send(first, hit_text(first->id, 424242));
    settle();
    EXPECT_EQ(second->received.size(), 27u);
}

TEST_F(ServerTest, ADepartedPlayerIsStillAnnouncedAndARestartContinuesTheIdentifiers) {
    Player* first = join();
    settle();
    testing::internal::CaptureStdout();
    enet_peer_disconnect(first->peer, 0);
    pump_until([] { return false; }, 200);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Server: disconnect.\n"), std::string::npos);

    // The newcomer takes the departed player's peer slot, yet hears of itself
    // once: what is meant for the departed player goes nowhere.
    Player* second = join();
    ASSERT_TRUE(pump_until([&] { return second->received.size() >= 3; }));
    settle();
    EXPECT_EQ(second->received,
              (Texts{spawn_join_text(second->id), spawn_join_text(first->id), kill_text(first->id)}));

    server_quit();
    server_setup();
    Player* third = join();
    settle();
    EXPECT_EQ(third->id, second->id + 1);
    EXPECT_EQ(third->received, Texts{spawn_join_text(third->id)});
}

TEST_F(ServerTest, HostilePeersAreDroppedAndTheOthersServed) {
    Player* first = join();
    Player* second = join();
    Player* attacker = join();
    ASSERT_TRUE(pump_until([&] { return first->received.size() >= 5 && second->received.size() >= 5; }));
    settle();
    const std::vector<std::string> hostile = {
        "not json at all", std::string("\xff\xfe\x00\x01garbage", 12), "[1,2,3]", "{\"type\":7",
        std::string(100, '['),
    };
    for (const auto& text : hostile) send(attacker, text);
    // A hit sent on channel 0 is not a game message.
    send(attacker, hit_text(attacker->id, first->id), 0);
    // A text without its NUL.
    ENetPacket* bare = enet_packet_create("{\"type\":6,\"id\":1}", 17, ENET_PACKET_FLAG_RELIABLE);
    enet_peer_send(attacker->peer, 1, bare);
    settle();
    // A megabyte is more than the server assembles for anyone.
    send(attacker, std::string(1 << 20, '['));
    settle();
    const size_t first_count = first->received.size();
    send_update(second, second->id, 300, 200, 10);
    ASSERT_TRUE(pump_until([&] { return first->received.size() > first_count; }));
    EXPECT_EQ(first->received.back(), update_text(second->id, 300, 200, 10, 1.8f, 0));
}

TEST_F(ServerTest, ThirtyThreeConnectionsAtOnceLeaveTheThirtyThirdOut) {
    for (int i = 0; i < 33; i++) add_player();
    pump_until([&] {
        int connected = 0;
        for (auto& player : players) connected += player->connected;
        return connected == 33;
    }, 1500);
    int connected = 0;
    for (auto& player : players) connected += player->connected;
    EXPECT_EQ(connected, 32);
    Player* speaker = nullptr;
    for (auto& player : players)
        if (player->connected && !player->received.empty()) speaker = player.get();
    ASSERT_NE(speaker, nullptr);
    sscanf(speaker->received[0].c_str(), R"({"type":1,"id":%d)", &speaker->id);
    settle();
    std::vector<size_t> before;
    for (auto& player : players) before.push_back(player->received.size());
    send_update(speaker, speaker->id, 500, 500, 0);
    pump_until([&] {
        int reached = 0;
        for (size_t i = 0; i < players.size(); i++) reached += players[i]->received.size() > before[i];
        return reached == 31;
    });
    settle();
    int reached = 0;
    for (size_t i = 0; i < players.size(); i++) reached += players[i]->received.size() > before[i];
    EXPECT_EQ(reached, 31);
}

// A player who keeps sending never leaves the server a quiet millisecond,
// yet cannot hold its update: once the millisecond is spent, the update
// ends with what it had received, and the next goes on in order.
TEST_F(ServerTest, APlayerWhoNeverPausesCannotHoldTheServersUpdate) {
    Player* sender = join();
    Player* watcher = join();
    ASSERT_TRUE(
        pump_until([&] { return sender->received.size() >= 2 && watcher->received.size() >= 2; }));
    settle();
    size_t seen = watcher->received.size();
    feeder = sender->peer;
    feeder_id = sender->id;
    fed = 0;
    send(sender, feeder_update_text(sender->id, 0));

    int next_angle = 0;
    for (int update = 0; update < 3; update++) {
        server_update();
        receive_without_server(watcher);
        ASSERT_GT(watcher->received.size(), seen) << "update " << update << " relayed nothing";
        for (; seen < watcher->received.size(); seen++, next_angle++)
            ASSERT_EQ(watcher->received[seen],
                      update_text(sender->id, 300, 300, next_angle, 1.8f, 0));
    }
    EXPECT_LT(fed, most_fed) << "one update took everything the player sent";
    feeder = nullptr;
}

// ENet would narrow the window of relays in flight to a player whose round
// trips vary, as those of players acknowledging once a frame do; the
// server tells each player it never will.
TEST_F(ServerTest, ThePlayersWindowIsNeverNarrowed) {
    Player* player = join();
    settle();
    EXPECT_EQ(player->peer->packetThrottleDeceleration, 0u);
    EXPECT_EQ(player->peer->packetThrottleAcceleration,
              static_cast<enet_uint32>(ENET_PEER_PACKET_THROTTLE_ACCELERATION));
}

// The server sends to every other player per message it handles; all it
// says in one update leaves in one flush before the update returns.
TEST_F(ServerTest, WhatAnUpdateSaysLeavesInOrderWithinItInOneFlush) {
    std::vector<Player*> joined;
    for (int i = 0; i < 4; i++) joined.push_back(join());
    ASSERT_TRUE(pump_until([&] { return joined[0]->received.size() >= 4; }));
    settle();
    std::vector<size_t> before;
    for (Player* player : joined) before.push_back(player->received.size());
    for (int angle = 1; angle <= 3; angle++) send_update(joined[0], joined[0]->id, 400, 400, angle);
    flushes.clear();

    server_update();

    EXPECT_EQ(server_flushes(), 1);
    const Texts relays = {update_text(joined[0]->id, 400, 400, 1, 1.8f, 0),
                          update_text(joined[0]->id, 400, 400, 2, 1.8f, 0),
                          update_text(joined[0]->id, 400, 400, 3, 1.8f, 0)};
    for (size_t i = 0; i < joined.size(); i++) {
        receive_without_server(joined[i]);
        const Texts arrived(joined[i]->received.begin() + static_cast<long>(before[i]),
                            joined[i]->received.end());
        EXPECT_EQ(arrived, i == 0 ? Texts{} : relays) << "player " << i;
    }
}

}  // namespace
