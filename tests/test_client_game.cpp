/*
 * Drives the real client with pushed SDL key and mouse events and checks it against a plain ENet
 * peer that plays either a player joining the client's hosted server or the server the client
 * joins. Results are read from captured stdout, from console lines compared pixel by pixel with
 * text rendered in the game's own font, from blood-coloured pixels on the map picture, and from
 * the JSON texts the peer receives, told apart by their type number. ClientGame starts ENet, video
 * and the client, and frames_until alternates client frames with the peer's service until a
 * condition holds. JoinedGame connects the client to a listening peer and scripts join and update
 * messages to it.
 */
#include "client-callbacks.h"
#include "client.h"
#include "console.h"
#include "font.h"
#include "game-object.h"
#include "graphics.h"
#include "network.h"
#include "server.h"
#include "time.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Output longer than 255 characters is cut short by snprintf; the message patterns used here fit.
std::string format(const char* pattern, auto... values) {
    char text[256];
    snprintf(text, sizeof text, pattern, values...);
    return text;
}

// The pressed state follows from the event type; a failed push fails the test and returns.
void push_key(Uint8 type, SDLKey key, Uint16 unicode = 0) {
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.unicode = unicode;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

// Types a line into the console as the player would, Return included.
void type_line(const char* text) {
    // The key symbol is the lowercased character and the unicode field the character as typed, so
    // /HELP arrives as the h, e, l and p keys carrying capitals.
    for (const char* c = text; *c; c++)
        push_key(SDL_KEYDOWN, static_cast<SDLKey>(tolower(*c)), static_cast<Uint16>(*c));
    push_key(SDL_KEYDOWN, SDLK_RETURN);
}

void push_mouse_motion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.x = static_cast<Uint16>(x);
    event.motion.y = static_cast<Uint16>(y);
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

// Whether the console's line of that age reads text, rendered by the game's
// own font.
bool console_line_is(int age, const char* text) {
    // Age 0 is the newest line, as the help test shows with the /quit line at 0 and the first help
    // line at 4. The font is loaded on each call and unloaded by the unique_ptr; a missing
    // surface, a size mismatch or any differing pixel gives false.
    SDL_Surface* line = console_get_line(age);
    std::unique_ptr<Font, decltype(&font_unload)> font(font_load("gfx/tessel-font.bmp", 10, 10),
                                                       font_unload);
    if (!line || !font) return false;
    SurfaceHolder expected(font_draw_text(font.get(), text), SDL_FreeSurface);
    if (!expected || expected->w != line->w || expected->h != line->h) return false;
    for (int y = 0; y < line->h; y++)
        for (int x = 0; x < line->w; x++)
            if (graphics_manager_get_pixel(line, x, y) != graphics_manager_get_pixel(expected.get(), x, y))
                return false;
    return true;
}

int console_line_count() {
    int count = 0;
    while (console_get_line(count)) count++;
    return count;
}

// Pixels of the blood colour within 30 pixels of a point of the map picture.
int blood_near(int cx, int cy) {
    SDL_Surface* picture = client_get_map()->surface;
    // Counts exact matches of red 200,0,0, converted to the picture's format, over a 61 by 61
    // square centred on the point.
    const uint32_t blood = SDL_MapRGB(picture->format, 200, 0, 0);
    int count = 0;
    for (int y = cy - 30; y <= cy + 30; y++)
        for (int x = cx - 30; x <= cx + 30; x++)
            count += graphics_manager_get_pixel(picture, x, y) == blood;
    return count;
}

// A remote peer of the game: a plain ENet host, either a player joining the
// hosted server or the scripted server a client joins.
struct Peer {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool connected = false;
    bool disconnected = false;
    std::vector<std::string> received;

    void service() {
        ENetEvent event;
        // Zero timeout, repeated until no event is left; a connect records the peer, so send() and
        // a disconnect have one to use.
        while (host && enet_host_service(host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                connected = true;
                peer = event.peer;
            }
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) disconnected = true;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                // The text stops at the first NUL or the packet's end, so the terminator that
                // send() includes is not stored.
                received.emplace_back(reinterpret_cast<const char*>(event.packet->data),
                                      strnlen(reinterpret_cast<const char*>(event.packet->data),
                                              event.packet->dataLength));
                enet_packet_destroy(event.packet);
            }
        }
    }

    void send(const std::string& text) {
        ENetPacket* packet =
            enet_packet_create(text.c_str(), text.size() + 1, ENET_PACKET_FLAG_RELIABLE);
        ASSERT_EQ(enet_peer_send(peer, 1, packet), 0);
        enet_host_flush(host);
    }

    int count_of(const char* type) const {
        int count = 0;
        // A message counts only if the first occurrence of the type is at index 1, just after the
        // opening brace.
        for (const auto& text : received) count += text.find(type) == 1;
        return count;
    }
};

class ClientGame : public ::testing::Test {
protected:
    void SetUp() override {
        // ENet is started before the client, and TearDown quits client and server before
        // deinitialising it.
        ASSERT_EQ(enet_initialize(), 0);
        ASSERT_TRUE(test_start_video());
        ASSERT_TRUE(client_setup());
    }

    void TearDown() override {
        // Only tests that made a remote host have one to destroy.
        if (remote.host) enet_host_destroy(remote.host);
        client_quit();
        server_quit();
        enet_deinitialize();
    }

    // Runs the game's frames, and the remote peer's service, until done()
    // holds; bounded, each frame waits at most about 11 ms for the network.
    bool frames_until(const std::function<bool()>& done, int frames = 400) {
        // done() is checked before each frame and once after the last, so a condition already true
        // costs no frame and one met by the final frame still counts.
        for (int frame = 0; frame < frames; frame++) {
            if (done()) return true;
            client_frame();
            remote.service();
        }
        return done();
    }

    void frames(int count) {
        // The condition never holds, so exactly count frames run.
        frames_until([] { return false; }, count);
    }

    std::string captured() {
        // stdout is flushed so buffered printf output reaches the capture; GetCapturedStdout ends
        // the capture, so each CaptureStdout pairs with one call here.
        fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    Peer remote;
};

TEST_F(ClientGame, AHostedGameIsPlayedAgainstAJoiningPeer) {
    testing::internal::CaptureStdout();
    // Hosting a map starts the game's server, which the remote peer reaches on port 8899 below.
    type_line("/map gfx/one");
    ASSERT_TRUE(frames_until([] { return client_get_player() != nullptr; }));
    std::string log = captured();
    EXPECT_NE(log.find("changing map to gfx/one...\n"), std::string::npos) << log;
    EXPECT_NE(log.find("connected, waiting for information...\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Creating player: "), std::string::npos) << log;
    // The host loaded the map itself: no "loading map" line, console open.
    EXPECT_EQ(console_line_count(), 6);
    EXPECT_TRUE(console_is_active());
    GameObject* host_player = client_get_player();
    const int host_id = host_player->id;

    // Off the spawn point, so the peer's arrival kills nobody.
    host_player->x = 300;
    frames(5);
    // A client-side host with no address, one peer and two channels.
    remote.host = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = 8899;
    remote.peer = enet_host_connect(remote.host, &address, 2, 0);
    testing::internal::CaptureStdout();
    // Two type 1 messages are awaited; the first received is the peer's own join, and its id is
    // read from it.
    ASSERT_TRUE(frames_until([&] { return remote.count_of(R"("type":1)") >= 2; }));
    int peer_id = 0;
    ASSERT_EQ(sscanf(remote.received[0].c_str(), R"({"type":1,"id":%d)", &peer_id), 1);
    frames(5);
    log = captured();
    EXPECT_NE(log.find(format("Creating other player: %d\n", peer_id)), std::string::npos) << log;
    // Type 5 is the kill message; none may reach the peer on arrival.
    EXPECT_EQ(remote.count_of(R"("type":5)"), 0) << "the peer's spawn killed somebody";

    // The peer walks; the host sees it move.
    remote.send(format(R"({"type":3,"id":%d,"x":150.000000,"y":100.000000,"angle":0.000000,"speed":0.000000,"health":100,"move_forward":0,"move_backward":0,"strafe_left":0,"strafe_right":0})", peer_id));
    GameObject* other = nullptr;
    ASSERT_TRUE(frames_until([&] {
        other = game_object_manager_get_object_with_id(peer_id);
        // An exact compare works because the update's 150.000000 is exactly 150.
        return other && other->x == 150.0f;
    }));

    // Three shots at the peer: each hit stains the map; the third kills.
    GameObject* bullet = client_get_bullet();
    for (int shot = 1; shot <= 3; shot++) {
        const int blood_before = blood_near(150, 100);
        // Each shot leaves the host at x 300 at angle 180; a bullet health of 1 after shooting
        // means in flight, and 0 means spent.
        host_player->angle = 180;
        player_shoot();
        ASSERT_EQ(bullet->health, 1);
        ASSERT_TRUE(frames_until([&] { return bullet->health == 0; })) << "shot " << shot;
        EXPECT_GT(blood_near(150, 100), blood_before) << "shot " << shot;
        // After each of the first two hits, ten frames pass without a kill message.
        if (shot < 3) {
            frames(10);
            EXPECT_EQ(remote.count_of(R"("type":5)"), 0) << "killed by shot " << shot;
        }
    }
    ASSERT_TRUE(frames_until([&] { return other->health == 0; }));
    // Exactly one kill reaches the peer, and the host's score line is the newest on the console.
    EXPECT_EQ(remote.count_of(R"("type":5)"), 1);
    EXPECT_FALSE(client_get_gibs()->size == 0) << "the kill burst into no gibs";
    EXPECT_TRUE(console_line_is(0, format("player %d score is 1", host_id).c_str()));
}

TEST_F(ClientGame, CommandsAnswerInAnyCaseAndIgnoreWrongArgumentCounts) {
    testing::internal::CaptureStdout();
    // Uppercase /HELP still answers; /map with no name or two names is ignored, and an unknown map
    // is tried and fails.
    type_line("/HELP");
    type_line("/map");
    type_line("/map gfx/one gfx/snow");
    type_line("/map gfx/nothing");
    frames(2);
    const std::string log = captured();
    // The three /map commands leave the help text as the five newest console lines, so none of
    // them wrote to the console.
    EXPECT_TRUE(console_line_is(4, "type /help to show this help"));
    EXPECT_TRUE(console_line_is(3, "type /map name of map to start server,"));
    EXPECT_TRUE(console_line_is(2, "     choose between gfx/one or gfx/snow"));
    EXPECT_TRUE(console_line_is(1, "type /connect ip number to connect to a server"));
    EXPECT_TRUE(console_line_is(0, "type /quit to quit"));
    // The two-name command loaded neither map.
    EXPECT_EQ(log.find("changing map to gfx/one"), std::string::npos) << log;
    EXPECT_NE(log.find("changing map to gfx/nothing...\nname: gfx/nothing\n"
                       "error: could not find map gfx/nothing.\n"),
              std::string::npos) << log;
    EXPECT_FALSE(client_is_connected());
}

// A map changed while connected is the map the hosted server announces.
TEST_F(ClientGame, ChangingTheMapWhileConnectedHostsTheNewMap) {
    type_line("/map gfx/one");
    ASSERT_TRUE(frames_until([] { return client_get_player() != nullptr; }));
    // The first id lets the wait below tell the new map's player from the old.
    const int first_id = client_get_player()->id;
    testing::internal::CaptureStdout();
    type_line("/map gfx/snow");
    ASSERT_TRUE(frames_until([&] { return client_get_player() && client_get_player()->id != first_id; }));
    const std::string log = captured();
    EXPECT_STREQ(client_get_map()->name, "gfx/snow");
    // The join printed to stdout puts the new player at 100,100 on gfx/snow.
    EXPECT_NE(log.find(format(R"("id":%d,"x":100.000000,"y":100.000000,"angle":0.000000,"speed":0.000000,"map":"gfx/snow"})",
                              client_get_player()->id)),
              std::string::npos) << log;
}

class JoinedGame : public ClientGame {
protected:
    void SetUp() override {
        ClientGame::SetUp();
        // Here the fixture's peer plays the server: it listens, and the client connects to its
        // port.
        remote.host = test_enet_host_listen(4);
        ASSERT_NE(remote.host, nullptr);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(client_connect("127.0.0.1", remote.host->address.port));
        ASSERT_TRUE(frames_until([&] { return remote.connected; }));
        frames(3);
        // captured() ends the capture begun above, so each test can start its own.
        EXPECT_NE(captured().find("connected, waiting for information...\n"), std::string::npos);
    }

    void join(int id, float x, float y, const char* map) {
        remote.send(format(R"({"type":1,"id":%d,"x":%f,"y":%f,"angle":0.000000,"speed":0.000000,"map":"%s"})",
                           id, x, y, map));
    }

    // Every update sets angle 90 and strafe_left 1, which the tests below check the client adopts.
    void update(int id, float x, float y, int health) {
        remote.send(format(R"({"type":3,"id":%d,"x":%f,"y":%f,"angle":90.000000,"speed":0.000000,"health":%d,"move_forward":0,"move_backward":0,"strafe_left":1,"strafe_right":0})",
                           id, x, y, health));
    }

    // Joins the client as player 7 on gfx/one, with player 8 beside it.
    void join_world() {
        // The first join is taken as the client's own player and the second as another player, as
        // the log lines show.
        testing::internal::CaptureStdout();
        join(7, 300, 200, "gfx/one");
        join(8, 400, 200, "gfx/one");
        ASSERT_TRUE(frames_until([] { return game_object_manager_get_object_with_id(8) != nullptr; }));
        const std::string log = captured();
        EXPECT_NE(log.find("Creating player: 7\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Creating other player: 8\n"), std::string::npos) << log;
    }
};

TEST_F(JoinedGame, TheOwnJoinLoadsTheServersMapAndClosesTheConsole) {
    join_world();
    ASSERT_NE(client_get_map(), nullptr);
    EXPECT_STREQ(client_get_map()->name, "gfx/one");
    EXPECT_TRUE(console_line_is(0, "loading map gfx/one"));
    // The client's own join closed the console.
    EXPECT_FALSE(console_is_active());
    GameObject* player = client_get_player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->id, 7);
    EXPECT_FLOAT_EQ(player->x, 300);
    // The bullet first, the local player second.
    EXPECT_EQ(game_object_manager_get_object_with_id(0), client_get_bullet());

    update(8, 420, 210, 65);
    GameObject* other = game_object_manager_get_object_with_id(8);
    ASSERT_TRUE(frames_until([&] { return other->x == 420.0f; }));
    EXPECT_EQ(other->health, 65);
    EXPECT_EQ(other->strafe_left, 1);
    EXPECT_FLOAT_EQ(other->angle, 90);
    // The living local player reports itself every frame.
    EXPECT_TRUE(frames_until([&] { return remote.count_of(R"("type":3,"id":7,)") >= 3; }));
}

TEST_F(JoinedGame, TheLocalPlayersUpdateCarriesWhereItStartedTheFrame) {
    join_world();
    frames(5);
    GameObject* player = client_get_player();
    // Open floor, away from walls and from player 8.
    player->x = 200;
    player->y = 100;
    player->angle = 0;
    player->move_forward = 1;
    player->speed = 1.8f;
    const float start_x = player->x;
    // Earlier updates are dropped so the search below sees only what follows the move.
    remote.received.clear();
    // Advancing to the current time, then 20 past it, gives the update a step of 20; at speed 1.8
    // that moves x by 3.6.
    time_manager_advance(time_manager_get_current_time());
    time_manager_advance(time_manager_get_current_time() + 20);
    game_object_update(player);
    EXPECT_FLOAT_EQ(player->x, start_x + 3.6f);
    // The first update of a moving player; any still on its way from the
    // frames before is of a player at rest.
    auto moving = remote.received.end();
    ASSERT_TRUE(frames_until([&] {
        moving = std::find_if(remote.received.begin(), remote.received.end(), [](const std::string& text) {
            return text.find(R"("speed":1.800000)") != std::string::npos;
        });
        return moving != remote.received.end();
    }, 50));
    // The moving update reports x from before the move, start_x, not start_x + 3.6.
    EXPECT_EQ(*moving,
              format(R"({"type":3,"id":7,"x":%f,"y":100.000000,"angle":0.000000,"speed":1.800000,"health":100,"move_forward":1,"move_backward":0,"strafe_left":0,"strafe_right":0})",
                     start_x));
}

TEST_F(JoinedGame, ADeadPlayerStaysStillAsksToRespawnAndLivesAgainByUpdate) {
    join_world();
    GameObject* player = client_get_player();
    // A kill message for the client's own player.
    remote.send(R"({"type":5,"id":7})");
    ASSERT_TRUE(frames_until([&] { return player->health == 0; }));
    EXPECT_GT(client_get_gibs()->size, 0u);
    frames(5);
    remote.received.clear();

    const float angle = player->angle;
    // W and mouse motion arrive while dead; neither the move flag nor the angle may change.
    push_key(SDL_KEYDOWN, SDLK_w);
    push_mouse_motion(700, 100);
    frames(20);
    EXPECT_EQ(player->move_forward, 0);
    EXPECT_FLOAT_EQ(player->angle, angle);
    EXPECT_EQ(remote.count_of(R"("type":3)"), 0) << "a dead player sent updates";
    player_shoot();
    EXPECT_EQ(client_get_bullet()->health, 0) << "a dead player fired";

    // Holding the button asks on every frame until the server answers.
    player_respawn();
    player_respawn();
    ASSERT_TRUE(frames_until([&] { return remote.count_of(R"("type":6)") >= 2; }));
    EXPECT_EQ(remote.received.back(), R"({"type":6,"id":7})");
    // The server's update revives the player at health 100 and 100,100, with strafe_left 1 from
    // the message.
    update(7, 100, 100, 100);
    ASSERT_TRUE(frames_until([&] { return player->health == 100; }));
    EXPECT_FLOAT_EQ(player->x, 100);
    EXPECT_EQ(player->strafe_left, 1) << "the server's update overwrites the flags too";
    // Releasing A clears the strafe flag the message set.
    push_key(SDL_KEYUP, SDLK_a);
    frames(2);
    EXPECT_EQ(player->strafe_left, 0);
    remote.received.clear();
    // Alive again, so a respawn call must send nothing.
    player_respawn();
    frames(5);
    EXPECT_EQ(remote.count_of(R"("type":6)"), 0) << "a living player asked to respawn";
}

TEST_F(JoinedGame, MessagesTheClientDoesNotActOnChangeNothing) {
    join_world();
    GameObject* player = client_get_player();
    GameObject* other = game_object_manager_get_object_with_id(8);
    // Copies, so the comparison below sees the values from before the messages.
    const GameObject player_before = *player;
    const GameObject other_before = *other;
    const Map* map = client_get_map();
    const int lines = console_line_count();
    // Types 2, 4, 6 and 7, an update and a kill for the unknown id 99, and a text that is no
    // message at all.
    for (const char* text : {R"({"type":2,"id":8})", R"({"type":4,"id":8,"message":"hi"})",
                             R"({"type":6,"id":8})", R"({"type":7,"source":8,"target":7})",
                             R"({"type":3,"id":99,"x":1.0})", R"({"type":5,"id":99})", "garbage"})
        remote.send(text);
    frames(30);
    EXPECT_EQ(client_get_map(), map);
    EXPECT_EQ(console_line_count(), lines);
    for (const auto& [now, before] : {std::pair{player, &player_before}, std::pair{other, &other_before}}) {
        EXPECT_EQ(now->health, before->health);
        EXPECT_EQ(now->x, before->x);
        EXPECT_EQ(now->y, before->y);
    }
}

TEST_F(JoinedGame, TheEndOfTheGameFreezesTheConsoleOpen) {
    join_world();
    // Type 8 ends the game with player 8 as winner.
    remote.send(R"({"type":8,"winner":8})");
    ASSERT_TRUE(frames_until([] { return console_is_frozen(); }));
    EXPECT_TRUE(console_line_is(3, "----------------------"));
    EXPECT_TRUE(console_line_is(2, "game over"));
    EXPECT_TRUE(console_line_is(1, "player 8 won the game"));
    EXPECT_TRUE(console_line_is(0, "----------------------"));
    EXPECT_TRUE(console_is_active());
    push_key(SDL_KEYDOWN, SDLK_F1);
    frames(2);
    EXPECT_TRUE(console_is_active()) << "F1 closed a frozen console";
}

TEST_F(JoinedGame, TheServerLeavingEmptiesTheWorldAndConnectWorksAgain) {
    join_world();
    testing::internal::CaptureStdout();
    // The peer drops the client, as a leaving server would.
    enet_peer_disconnect(remote.peer, 0);
    ASSERT_TRUE(frames_until([] { return !client_is_connected(); }));
    EXPECT_NE(captured().find("disconnected from server.\n"), std::string::npos);
    EXPECT_EQ(client_get_map(), nullptr);
    EXPECT_EQ(client_get_player(), nullptr);
    EXPECT_EQ(game_object_manager_get_object_with_id(8), nullptr);

    // The console, closed by the own join, is opened to type.
    console_activate();
    testing::internal::CaptureStdout();
    // Without a host argument only the usage line is printed.
    type_line("/connect");
    frames(2);
    EXPECT_NE(captured().find("usage /connect host\n"), std::string::npos);
    testing::internal::CaptureStdout();
    // A name that does not resolve yields the connect error.
    type_line("/connect no.such.host.invalid");
    frames(2);
    EXPECT_NE(captured().find("error: could not connect.\n"), std::string::npos);
    // Reset so the wait below only succeeds on a fresh connection.
    remote.connected = false;
    ASSERT_TRUE(client_connect("127.0.0.1", remote.host->address.port));
    EXPECT_TRUE(frames_until([&] { return remote.connected; }));
}

// A map name from a server is a path this client would open.
TEST_F(JoinedGame, HostileMapNamesAreRefused) {
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"/etc/passwd", "it is an absolute path"},
        {"../../secret", "it leaves the game's folder"},
        {"gfx/../../x", "it leaves the game's folder"},
        {"gfx\\\\one", "it holds a backslash"},
        {"gfx/\\u0001one", "it holds a control character"},
        {"", "it is empty"},
    };
    int id = 20;
    for (const auto& c : cases) {
        // The player is cleared so the wait can tell when this join is handled, and the console
        // opened so its closing can be checked.
        client_set_player(nullptr);
        testing::internal::CaptureStdout();
        console_activate();
        join(id, 100, 100, c.name);
        ASSERT_TRUE(frames_until([&] { return client_get_player() != nullptr; })) << c.name;
        const std::string log = captured();
        EXPECT_NE(log.find(format("error: not loading the server's map: %s.\n", c.reason)),
                  std::string::npos) << c.name << ": " << log;
        // The map is refused, yet the player is created and the console still closes.
        EXPECT_EQ(client_get_map(), nullptr) << c.name;
        EXPECT_FALSE(console_is_active()) << c.name;
        // Each case joins with a fresh id.
        id++;
    }
}

}  // namespace
