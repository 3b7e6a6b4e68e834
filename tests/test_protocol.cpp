/*
 * Tests the game's network protocol from end to end: the senders that turn game objects into JSON
 * texts and ship them over ENet, the builders that produce those texts, and the decoder that turns
 * texts or packet bytes back into a NetworkMessage. Each decoded message is flattened by describe
 * into one line, so every check compares strings. The Loopback fixture pumps a real client and
 * server host on loopback and keeps every packet the server receives. A replaced global operator
 * new can be set to fail at its Nth allocation, and the memory tests use it to make each
 * allocation of a decode or build fail in turn.
 */
#include "network.h"
#include "support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

// Every allocation through operator new can be made to fail, so that the
// tests can run the protocol out of memory at each allocation in turn.
namespace {

// Allocations left before one fails; negative: none fails.
long allocations_before_failure = -1;
// Set by operator new when the chosen failure happens, so a caller can tell a run that reached the
// failure from one that finished before it.
bool allocation_failed = false;

}  // namespace

// Counts allocations_before_failure down to zero. At zero it sets the count back to -1 and records
// the failure before throwing, so only one allocation fails per setting and later ones succeed.
// Example: set to 2, the first call lowers it to 1, the second to 0, and the third throws.
void* operator new(std::size_t size) {
    if (allocations_before_failure == 0) {
        allocations_before_failure = -1;
        allocation_failed = true;
        throw std::bad_alloc();
    }
    if (allocations_before_failure > 0) allocations_before_failure--;
    // malloc(0) may return null, so a zero-size request asks for one byte; otherwise it could be
    // taken for running out of memory.
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

// The compiler cannot see that this operator new allocates with malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
// The sized form is replaced too, so every delete of a block from this operator new reaches free
// and not the library's default.
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace {

using PacketPointer = std::unique_ptr<ENetPacket, decltype(&enet_packet_destroy)>;
using TextPointer = std::unique_ptr<char, decltype(&free)>;

// A received packet whose data is exactly these bytes, in a block of its own
// length, so that the sanitizer sees any read past it.
PacketPointer packet_of(const std::string& bytes) {
    // With no flags, enet_packet_create copies the bytes into its own block. The packet is only
    // handed to the decoder and is never sent.
    return PacketPointer(enet_packet_create(bytes.data(), bytes.size(), 0), enet_packet_destroy);
}

// Reads at most 32 bytes of the field. If there is no NUL within them, it returns <unterminated>
// instead of reading further, and expect_sound looks for that marker.
std::string field_text(const char* field) {
    return strnlen(field, 32) < 32 ? std::string(field) : std::string("<unterminated>");
}

// One line naming the message's type and every field it carries; "none" for
// no message. Floats print exactly.
std::string describe(const NetworkMessage* message) {
    if (!message) return "none";
    // snprintf cuts a line at 512 bytes instead of writing past the buffer.
    char text[512];
    switch (message->type) {
    case NETWORK_MESSAGE_JOIN:
        // %.9g gives enough significant digits to recover a float exactly and drops trailing
        // zeros, so 100.5f prints as 100.5 and 100.0f as 100.
        snprintf(text, sizeof text, "join id=%d x=%.9g y=%.9g angle=%.9g speed=%.9g map=%s",
                 message->join.id, message->join.x, message->join.y, message->join.angle,
                 message->join.speed, field_text(message->join.map).c_str());
        break;
    case NETWORK_MESSAGE_LEAVE:
        snprintf(text, sizeof text, "leave id=%d", message->leave.id);
        break;
    case NETWORK_MESSAGE_UPDATE:
        snprintf(text, sizeof text,
                 "update id=%d x=%.9g y=%.9g angle=%.9g speed=%.9g health=%d forward=%d "
                 "backward=%d left=%d right=%d",
                 message->update.id, message->update.x, message->update.y, message->update.angle,
                 message->update.speed, message->update.health, message->update.move_forward,
                 message->update.move_backward, message->update.strafe_left,
                 message->update.strafe_right);
        break;
    case NETWORK_MESSAGE_CHAT:
        snprintf(text, sizeof text, "chat id=%d message=%s", message->chat.id,
                 field_text(message->chat.message).c_str());
        break;
    case NETWORK_MESSAGE_KILL:
        snprintf(text, sizeof text, "kill id=%d", message->kill.id);
        break;
    case NETWORK_MESSAGE_RESPAWN:
        snprintf(text, sizeof text, "respawn id=%d", message->respawn.id);
        break;
    case NETWORK_MESSAGE_HIT:
        snprintf(text, sizeof text, "hit source=%d target=%d", message->hit.source,
                 message->hit.target);
        break;
    case NETWORK_MESSAGE_END_GAME:
        snprintf(text, sizeof text, "end winner=%d", message->end.winner);
        break;
    // Any type outside the eight cases prints as a bare number after "type ", and expect_sound
    // rejects a line that contains it.
    default:
        snprintf(text, sizeof text, "type %d", message->type);
        break;
    }
    // The char buffer becomes the returned std::string before text goes out of scope.
    return text;
}

std::string describe_and_free(NetworkMessage* message) {
    std::string result = describe(message);
    // Decoded messages are released with free. free(nullptr) does nothing, so a "none" result
    // needs no separate case.
    free(message);
    return result;
}

std::string decode_text(const std::string& text) {
    // The text is read up to its first NUL, so nothing after an embedded NUL reaches the decoder.
    // decode_packet passes the full length instead.
    return describe_and_free(network_message_new(text.c_str()));
}

std::string decode_packet(const std::string& bytes) {
    // The packet is destroyed only after describe_and_free returns, so the message is described
    // while the packet's bytes still exist.
    PacketPointer packet = packet_of(bytes);
    return describe_and_free(network_message_new_from_packet(packet.get()));
}

std::string text_of(char* text) {
    // Takes over a text a builder allocated and frees it on return. A null text becomes <null>,
    // the marker the builder tests expect when an argument is refused.
    TextPointer owned(text, free);
    return owned ? std::string(owned.get()) : std::string("<null>");
}

// What the code run writes to standard output.
template <typename Run>
std::string capture_stdout(Run run) {
    // Flushing first keeps output buffered before the run out of the temporary file.
    fflush(stdout);
    FILE* file = tmpfile();
    if (!file) return "<no temporary file>";
    // A duplicate of the real standard output, kept so it can be put back after the run.
    const int saved = dup(STDOUT_FILENO);
    // Descriptor 1 now points at the temporary file, so both stdio output and direct writes from
    // the code under test land there.
    dup2(fileno(file), STDOUT_FILENO);
    run();
    // Flushing again before restoring matters: text still in stdout's buffer would otherwise go to
    // the real output and not to the file.
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The writes leave the position at the end of the file; rewinding lets fgetc read from the
    // start.
    rewind(file);
    std::string written;
    for (int c; (c = fgetc(file)) != EOF;) written += static_cast<char>(c);
    fclose(file);
    return written;
}

// The text built for player_2_moving, also used as input by the decode and memory tests. %f writes
// six decimals, so 1.8f appears as 1.800000.
const std::string update_text_of_example =
    R"({"type":3,"id":2,"x":100.500000,"y":100.000000,"angle":45.000000,"speed":1.800000,)"
    R"("health":65,"move_forward":1,"move_backward":0,"strafe_left":0,"strafe_right":0})";

// What the senders read from an object; the rest of the object stays zero.
struct Sent {
    // Every field defaults to zero, so a designated initialiser only names what a case sets, as
    // {.id = 1} does for player_1.
    int id = 0;
    float x = 0;
    float y = 0;
    float angle = 0;
    float speed = 0;
    int health = 0;
    int move_forward = 0;
    int move_backward = 0;
    int strafe_left = 0;
    int strafe_right = 0;
};

GameObject object_of(const Sent& sent) {
    // Value-initialising zeroes every member, including those Sent does not carry, so a text built
    // from the object depends only on the Sent fields.
    GameObject object{};
    object.id = sent.id;
    object.x = sent.x;
    object.y = sent.y;
    object.angle = sent.angle;
    object.speed = sent.speed;
    object.health = sent.health;
    object.move_forward = sent.move_forward;
    object.move_backward = sent.move_backward;
    object.strafe_left = sent.strafe_left;
    object.strafe_right = sent.strafe_right;
    return object;
}

// The map only points at name. The caller must keep those characters alive for as long as the map
// is used, which is why yard_name is a global array and join_text_with_map keeps a local copy.
Map map_named(char* name) {
    Map map{};
    map.name = name;
    return map;
}

// All zero except its id; it serves as shooter and winner.
GameObject player_1 = object_of({.id = 1});
// x and y of 100 appear as 100.000000 in the join example.
GameObject player_2 = object_of({.id = 2, .x = 100, .y = 100});
GameObject player_2_moving = object_of({.id = 2,
                           .x = 100.5f,
                           .y = 100,
                           .angle = 45,
                           .speed = 1.8f,
                           .health = 65,
                           .move_forward = 1});
// A char array and not a literal, because map_named takes a non-const char pointer.
char yard_name[] = "yard";
Map yard = map_named(yard_name);

// A client host connected to a server host on loopback; what the server
// receives is kept byte for byte.
class Loopback : public ::testing::Test {
protected:
    // One packet as the server got it: all its bytes including any NUL, the channel it arrived on,
    // and its ENet flags.
    struct Received {
        std::string bytes;
        int channel;
        unsigned flags;
    };

    // The order matters: network_setup runs before any host exists, the server listens before the
    // client connects, and the two-channel connection must be up before a test sends. A failed
    // ASSERT here skips the test body, and TearDown still runs.
    void SetUp() override {
        network_setup();
        server = test_enet_host_listen(4);
        ASSERT_NE(server, nullptr);
        // A client with room for 4 peers, the default channel limit and no bandwidth limits.
        // Because the address is null, nothing can connect to it.
        client = enet_host_create(nullptr, 4, 0, 0, 0);
        ASSERT_NE(client, nullptr);
        peer = connect(2);
        ASSERT_NE(peer, nullptr);
    }

    // Either host may be null if SetUp stopped early, so each is checked before it is destroyed.
    void TearDown() override {
        if (client) enet_host_destroy(client);
        if (server) enet_host_destroy(server);
        network_quit();
    }

    // A connection of the client with that many channels; null when it is
    // not established.
    ENetPeer* connect(size_t channels) {
        // ENet returns the peer at once. It counts as usable only when its state is connected and
        // the server has seen a new CONNECT event.
        ENetPeer* connecting = enet_host_connect(client, &server->address, channels, 0);
        if (!connecting) return nullptr;
        // Counting from the current size makes a second connect in the same test wait for its own
        // CONNECT event and not accept the first one's.
        const size_t before = server_peers.size();
        bool connected = pump([&] {
            return connecting->state == ENET_PEER_STATE_CONNECTED && server_peers.size() > before;
        });
        return connected ? connecting : nullptr;
    }

    // Services both hosts through test_enet_pump, keeps the server's events in the fixture and
    // ignores the client's. Callers take the result as whether done became true.
    bool pump(const std::function<bool()>& done) {
        return test_enet_pump(
            server,
            [this](const ENetEvent& event) {
                // The server's side of each connection is kept so a test can send back through it.
                if (event.type == ENET_EVENT_TYPE_CONNECT) server_peers.push_back(event.peer);
                if (event.type == ENET_EVENT_TYPE_DISCONNECT) server_disconnects++;
                // The bytes are copied using dataLength, so embedded and trailing NULs survive and
                // tests can compare exact wire contents.
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    received.push_back({std::string(reinterpret_cast<char*>(event.packet->data),
                                                    event.packet->dataLength),
                                        event.channelID, event.packet->flags});
            },
            client, [](const ENetEvent&) {}, done);
    }

    // The next packet that reaches the server; its bytes are "<nothing>" when
    // none comes.
    Received receive() {
        // Counting from the size before the pump ignores packets recorded earlier, and the newest
        // packet is returned.
        const size_t before = received.size();
        // If the pump fails, the marker bytes and channel -1 come back, so the following EXPECT_EQ
        // fails with a readable value.
        if (!pump([&] { return received.size() > before; })) return {"<nothing>", -1, 0};
        return received.back();
    }

    // Pumps a while and tells whether anything arrived meanwhile.
    bool anything_arrives() {
        const size_t before = received.size();
        int rounds = 0;
        // done becomes true on its 201st call, so the pump stops after a bounded number of rounds.
        // Its result is ignored, since hitting the limit is the normal outcome here.
        pump([&] { return ++rounds > 200; });
        return received.size() > before;
    }

    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* peer = nullptr;
    // Server-side peers in the order their CONNECT events arrived; index 0 belongs to the
    // connection made in SetUp.
    std::vector<ENetPeer*> server_peers;
    std::vector<Received> received;
    // DISCONNECT events the server has seen; the disconnect test waits on this count.
    int server_disconnects = 0;
};

// One sender call, the JSON text it must produce, and the packet's expected total length, which is
// the text's length plus one for its NUL.
struct WireCase {
    const char* name;
    std::function<void(ENetHost*, ENetPeer*)> send;
    std::string text;
    size_t bytes;
};

TEST_F(Loopback, ExampleTextsGoOnTheWireByteForByteWithTheirNul) {
    // Lengths are checked separately from the bytes. Example: {"type":5,"id":2} has 17 characters,
    // so with its NUL the packet is 18.
    const WireCase cases[] = {
        {"join",
         [](ENetHost* host, ENetPeer* to) { network_send_join_message(host, to, &player_2, &yard); },
         R"({"type":1,"id":2,"x":100.000000,"y":100.000000,"angle":0.000000,"speed":0.000000,"map":"yard"})",
         95},
        {"update",
         [](ENetHost* host, ENetPeer* to) { network_send_update_message(host, to, &player_2_moving); },
         update_text_of_example, 163},
        {"kill", [](ENetHost* host, ENetPeer* to) { network_send_kill_message(host, to, &player_2); },
         R"({"type":5,"id":2})", 18},
        {"respawn",
         [](ENetHost* host, ENetPeer* to) { network_send_respawn_message(host, to, &player_2); },
         R"({"type":6,"id":2})", 18},
        {"hit",
         [](ENetHost* host, ENetPeer* to) {
             // The shooter's id becomes source and the target's id becomes target.
             network_send_hit_message(host, to, &player_1, &player_2);
         },
         R"({"type":7,"source":1,"target":2})", 33},
        {"end game",
         [](ENetHost* host, ENetPeer* to) { network_send_end_game_message(host, to, &player_1); },
         R"({"type":8,"winner":1})", 22},
    };
    for (const auto& c : cases) {
        // Standard output is captured around the send alone, so anything the sender prints is
        // compared below.
        const std::string written = capture_stdout([&] { c.send(client, peer); });
        const Received packet = receive();
        // Appending '\0' checks that the terminator travels inside the packet.
        EXPECT_EQ(packet.bytes, c.text + '\0') << c.name;
        EXPECT_EQ(packet.bytes.size(), c.bytes) << c.name;
        // Every message is expected on channel 1 and marked reliable. Channel 1 exists only
        // because SetUp connects with two channels.
        EXPECT_EQ(packet.channel, 1) << c.name;
        EXPECT_TRUE(packet.flags & ENET_PACKET_FLAG_RELIABLE) << c.name;
        // Only the join is echoed, and without a line end.
        const std::string expected_output = std::string(c.name) == "join" ? "json: " + c.text : "";
        EXPECT_EQ(written, expected_output) << c.name;
    }
}

TEST_F(Loopback, TheServerSendsToItsPeersToo) {
    // SetUp made exactly one connection, so the server has one peer to send to.
    ASSERT_EQ(server_peers.size(), 1u);
    network_send_kill_message(server, server_peers[0], &player_2);
    std::string arrived;
    // Here the client's events are recorded and the server's handler is left null, the reverse of
    // the fixture's pump. It runs until a packet arrives.
    test_enet_pump(
        client,
        [&](const ENetEvent& event) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                arrived.assign(reinterpret_cast<char*>(event.packet->data), event.packet->dataLength);
        },
        server, nullptr, [&] { return !arrived.empty(); });
    EXPECT_EQ(arrived, std::string(R"({"type":5,"id":2})") + '\0');
}

// Senders that have nobody to send to drop the message; the client calls
// them so while it is not connected.
TEST_F(Loopback, MissingHostPeerOrObjectDropsTheMessage) {
    // Each case leaves out one argument the sender needs. The strdup'd texts are not freed here,
    // so network_send_message is expected to take them even when it drops the message.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"join without host", [&] { network_send_join_message(nullptr, peer, &player_2, &yard); }},
        {"join without peer", [&] { network_send_join_message(client, nullptr, &player_2, &yard); }},
        {"join without object", [&] { network_send_join_message(client, peer, nullptr, &yard); }},
        {"join without map", [&] { network_send_join_message(client, peer, &player_2, nullptr); }},
        {"join of a map without name",
         [&] {
             Map unnamed{};
             network_send_join_message(client, peer, &player_2, &unnamed);
         }},
        {"update without host", [&] { network_send_update_message(nullptr, peer, &player_2); }},
        {"update without peer", [&] { network_send_update_message(client, nullptr, &player_2); }},
        {"update without object", [&] { network_send_update_message(client, peer, nullptr); }},
        {"kill without peer", [&] { network_send_kill_message(client, nullptr, &player_2); }},
        {"kill without object", [&] { network_send_kill_message(client, peer, nullptr); }},
        {"respawn without host", [&] { network_send_respawn_message(nullptr, peer, &player_2); }},
        {"respawn without object", [&] { network_send_respawn_message(client, peer, nullptr); }},
        {"hit without host", [&] { network_send_hit_message(nullptr, nullptr, &player_1, &player_2); }},
        {"hit without shooter", [&] { network_send_hit_message(client, peer, nullptr, &player_2); }},
        {"hit without target", [&] { network_send_hit_message(client, peer, &player_1, nullptr); }},
        {"end game without peer", [&] { network_send_end_game_message(client, nullptr, &player_1); }},
        {"end game without winner", [&] { network_send_end_game_message(client, peer, nullptr); }},
        {"text without host",
         [&] { network_send_message(nullptr, peer, 2, strdup("{}")); }},
        {"text without peer",
         [&] { network_send_message(client, nullptr, 2, strdup("{}")); }},
        {"text of negative size", [&] { network_send_message(client, peer, -1, strdup("{}")); }},
        {"no text", [&] { network_send_message(client, peer, 0, nullptr); }},
    };
    // Each case must print nothing and send nothing. anything_arrives pumps long enough for a
    // stray packet to show up.
    for (const auto& [name, send] : cases) {
        EXPECT_EQ(capture_stdout(send), "") << name;
        EXPECT_FALSE(anything_arrives()) << name;
    }
    // The connection still carries what comes next.
    network_send_kill_message(client, peer, &player_2);
    // A dropped call must leave the connection usable, so this kill must still arrive intact.
    EXPECT_EQ(receive().bytes, std::string(R"({"type":5,"id":2})") + '\0');
}

// The blocks ENet allocates and has not freed yet, so that a test can see a
// packet released.
std::set<void*> enet_blocks;
// Records each block ENet allocates, so a test can see whether a call freed all of its blocks
// again.
void* tracking_enet_malloc(size_t size) {
    void* memory = malloc(size);
    if (memory) enet_blocks.insert(memory);
    return memory;
}
// Erasing a block that is not in the set does nothing, so blocks allocated before tracking began
// are still freed.
void tracking_enet_free(void* memory) {
    enet_blocks.erase(memory);
    free(memory);
}

// A refused packet is destroyed at once, and its text with it: ENet's blocks
// show the packet gone, the sanitizer build's leak check the text.
TEST_F(Loopback, SendingToAPeerThatCannotTakeItLeavesNothingAllocated) {
    // Installed after the hosts already exist; their earlier blocks are later freed through
    // tracking_enet_free, which allows for that. A null no_memory keeps ENet's own handler.
    ENetCallbacks tracking{tracking_enet_malloc, tracking_enet_free, nullptr};
    ASSERT_EQ(enet_initialize_with_callbacks(ENET_VERSION, &tracking), 0);
    // A second connection with a single channel, so channel 1, which the senders use, does not
    // exist on it.
    ENetPeer* one_channel = connect(1);
    ASSERT_NE(one_channel, nullptr);
    ASSERT_EQ(server_peers.size(), 2u);
    // The server's side of the SetUp connection, which is about to be disconnected.
    ENetPeer* gone = server_peers[0];
    // The client ends the SetUp connection, and the pump waits until the server records it, which
    // leaves gone disconnected.
    enet_peer_disconnect(peer, 0);
    ASSERT_TRUE(pump([&] { return server_disconnects == 1; }));
    ASSERT_EQ(gone->state, ENET_PEER_STATE_DISCONNECTED);

    // The set is cleared before each send, so afterwards it holds only blocks that send left
    // allocated. Output is captured only to keep it out of the test log.
    auto expect_dropped = [&](const char* name, const std::function<void()>& send) {
        enet_blocks.clear();
        capture_stdout(send);
        EXPECT_TRUE(enet_blocks.empty()) << name << ": " << enet_blocks.size() << " blocks left";
        EXPECT_FALSE(anything_arrives()) << name;
    };
    // The server hands a free peer to the next connection, so the peer that
    // disconnected goes first.
    expect_dropped("to a peer that disconnected",
                   [&] { network_send_kill_message(server, gone, &player_2); });
    expect_dropped("join to a peer that disconnected",
                   [&] { network_send_join_message(server, gone, &player_2, &yard); });
    expect_dropped("on a channel the peer does not have",
                   [&] { network_send_respawn_message(client, one_channel, &player_2); });
    // Not pumped, so this peer is still connecting while the send runs.
    ENetPeer* connecting = enet_host_connect(client, &server->address, 2, 0);
    ASSERT_NE(connecting, nullptr);
    expect_dropped("to a peer still connecting",
                   [&] { network_send_hit_message(client, connecting, &player_1, &player_2); });
    // Puts back plain malloc and free, so later tests no longer touch enet_blocks.
    ENetCallbacks plain{malloc, free, nullptr};
    enet_initialize_with_callbacks(ENET_VERSION, &plain);
}

struct TextCase {
    const char* name;
    std::string text;
    std::string expected;
};

// Compares each text with its expected value and names the case in any failure.
void expect_texts(const std::vector<TextCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

TEST(ProtocolText, NumbersGoOutAsPrintfWritesThem) {
    GameObject negative = object_of({.id = -3,
                        .x = -2.5f,
                        .y = -0.25f,
                        .angle = 359.5f,
                        .speed = 0,
                        .health = -35,
                        .move_backward = 1,
                        .strafe_left = 1,
                        .strafe_right = 1});
    // Under %f, -FLT_MAX has 39 digits before the point, the most a float gives, so the join text
    // must not be cut short. 0.0000001f rounds to 0.000000 at six decimals.
    GameObject extreme = object_of({.id = INT_MIN, .x = -FLT_MAX, .y = 0.0000001f});
    GameObject largest = object_of({.id = INT_MAX});
    // Every float is written with %f and every int with %d, so -0.25f becomes -0.250000 and
    // INT_MIN becomes -2147483648.
    expect_texts({
        {"negative floats and ints", text_of(network_message_text_update(&negative)),
         R"({"type":3,"id":-3,"x":-2.500000,"y":-0.250000,"angle":359.500000,"speed":0.000000,)"
         R"("health":-35,"move_forward":0,"move_backward":1,"strafe_left":1,"strafe_right":1})"},
        {"smallest int", text_of(network_message_text_kill(&extreme)),
         R"({"type":5,"id":-2147483648})"},
        {"the widest float keeps all its digits",
         text_of(network_message_text_join(&extreme, &yard)),
         R"({"type":1,"id":-2147483648,"x":-340282346638528859811704183484516925440.000000,)"
         R"("y":0.000000,"angle":0.000000,"speed":0.000000,"map":"yard"})"},
        {"largest int", text_of(network_message_text_end_game(&largest)),
         R"({"type":8,"winner":2147483647})"},
        {"hit names both ids", text_of(network_message_text_hit(&largest, &negative)),
         R"({"type":7,"source":2147483647,"target":-3})"},
        {"respawn", text_of(network_message_text_respawn(&player_1)), R"({"type":6,"id":1})"},
    });
}

TEST(ProtocolText, BuildersWithoutTheirArgumentsGiveNoText) {
    // A zeroed Map has a null name, and the join builder refuses it like an absent argument.
    Map unnamed{};
    expect_texts({
        {"join without object", text_of(network_message_text_join(nullptr, &yard)), "<null>"},
        {"join without map", text_of(network_message_text_join(&player_1, nullptr)), "<null>"},
        {"join of a map without name", text_of(network_message_text_join(&player_1, &unnamed)),
         "<null>"},
        {"update", text_of(network_message_text_update(nullptr)), "<null>"},
        {"kill", text_of(network_message_text_kill(nullptr)), "<null>"},
        {"respawn", text_of(network_message_text_respawn(nullptr)), "<null>"},
        {"hit without shooter", text_of(network_message_text_hit(nullptr, &player_2)), "<null>"},
        {"hit without target", text_of(network_message_text_hit(&player_1, nullptr)), "<null>"},
        {"end game", text_of(network_message_text_end_game(nullptr)), "<null>"},
    });
}

// The copy gives map_named writable characters that stay alive until the builder has run.
std::string join_text_with_map(const std::string& name) {
    std::string copy = name;
    Map map = map_named(copy.data());
    return text_of(network_message_text_join(&player_2, &map));
}

const std::string join_prefix =
    R"({"type":1,"id":2,"x":100.000000,"y":100.000000,"angle":0.000000,"speed":0.000000,"map":)";

TEST(ProtocolText, MapNamesAreEscapedAndCutTo63Characters) {
    const std::string seventy = "gfx/" + std::string(66, 'a');
    expect_texts({
        {"70 characters cut to 63", join_text_with_map(seventy),
         join_prefix + "\"" + seventy.substr(0, 63) + "\"}"},
        {"63 characters stay whole", join_text_with_map(seventy.substr(0, 63)),
         join_prefix + "\"" + seventy.substr(0, 63) + "\"}"},
        {"empty name", join_text_with_map(""), join_prefix + R"("")" + "}"},
        {"quote, backslash, slash", join_text_with_map(R"(a"b\c/d)"),
         join_prefix + R"("a\"b\\c/d")" + "}"},
        {"control characters in four hex digits, short forms too",
         join_text_with_map("\x01\b\t\n\f\r\x1f\x7f"),
         join_prefix + R"("\u0001\u0008\u0009\u000A\u000C\u000D\u001F)" + "\x7f\"}"},
        {"bytes above 127 as they are", join_text_with_map("k\xc3\xa5ta\xff"),
         join_prefix + "\"k\xc3\xa5ta\xff\"}"},
        {"63 quotes, each escaped", join_text_with_map(std::string(70, '"')),
         join_prefix + "\"" + [] {
             // The cut counts characters of the name, not bytes of output, so 63 quotes become 126
             // characters of text.
             std::string escaped;
             for (int i = 0; i < 63; i++) escaped += "\\\"";
             return escaped;
         }() + "\"}"},
    });
}

TEST(ProtocolText, EscapedMapNamesReadBackEqual) {
    const std::string names[] = {
        R"(gfx\one)", R"(say "hi")", "tab\there", "bell\x07\x1f", R"(a\"b/\\c)", "gfx/snow",
    };
    // Every name is shorter than 31 characters, so the decoder's cut does not apply and the name
    // must come back whole.
    for (const auto& name : names) {
        const std::string text = join_text_with_map(name);
        // An exact match shows that every escape the builder writes is one the decoder undoes.
        EXPECT_EQ(decode_text(text),
                  "join id=2 x=100 y=100 angle=0 speed=0 map=" + name)
            << text;
    }
}

TEST(ProtocolText, EveryBuiltTextDecodesToWhatWasSent) {
    // 12.5, -3.25 and 1.5 are exact in binary, so six decimals under %f lose nothing and %.9g
    // prints them back unchanged.
    GameObject moving = object_of({.id = 7,
                      .x = 12.5f,
                      .y = -3.25f,
                      .angle = 270,
                      .speed = 1.5f,
                      .health = 30,
                      .move_forward = 1,
                      .strafe_right = 1});
    expect_texts({
        {"join", decode_text(text_of(network_message_text_join(&moving, &yard))),
         "join id=7 x=12.5 y=-3.25 angle=270 speed=1.5 map=yard"},
        {"update", decode_text(text_of(network_message_text_update(&moving))),
         "update id=7 x=12.5 y=-3.25 angle=270 speed=1.5 health=30 forward=1 backward=0 left=0 "
         "right=1"},
        {"kill", decode_text(text_of(network_message_text_kill(&moving))), "kill id=7"},
        {"respawn", decode_text(text_of(network_message_text_respawn(&moving))), "respawn id=7"},
        {"hit", decode_text(text_of(network_message_text_hit(&player_1, &moving))),
         "hit source=1 target=7"},
        {"end game", decode_text(text_of(network_message_text_end_game(&moving))), "end winner=7"},
    });
}

// %f writes "nan" and "inf", which are not JSON: such a text goes out as
// formatted and every receiver drops it.
TEST(ProtocolText, APositionThatIsNotANumberMakesATextReceiversDrop) {
    GameObject lost = object_of({.id = 3, .x = NAN, .y = INFINITY});
    const std::string text = text_of(network_message_text_update(&lost));
    // %f writes bare nan and inf, which JSON cannot parse, so the whole text decodes to none.
    EXPECT_NE(text.find(R"("x":nan,"y":inf,)"), std::string::npos) << text;
    EXPECT_EQ(decode_text(text), "none");
}

// The description of an update whose members are all absent or zero.
const std::string update_zero =
    "update id=0 x=0 y=0 angle=0 speed=0 health=0 forward=0 backward=0 left=0 right=0";

// update_zero with only the health changed, for the cases that test how health is read.
std::string update_with_health(int health) {
    return "update id=0 x=0 y=0 angle=0 speed=0 health=" + std::to_string(health) +
           " forward=0 backward=0 left=0 right=0";
}

TEST(ProtocolDecoder, DecodesTextsAsTheTableSays) {
    // Forty characters, longer than the 31 a decoded map keeps.
    const std::string forty(40, 'n');
    // As the table says, ints and the type are read like atoi reads their text: 2.9 gives 2 and
    // 1e3 gives 1, because reading stops at the first non-digit. A type of 0.9 reads as 0 and
    // gives no message. Health is read as a number, cut toward zero and held within int, so 99.9
    // gives 99, -0.5 gives 0, and 1e30 gives INT_MAX. Floats take exponents, and 1e-400 gives 0.
    const std::vector<TextCase> cases = {
        // The example texts.
        {"join", R"({"type":1,"id":2,"x":100.000000,"y":100.000000,"angle":0.000000,"speed":0.000000,"map":"yard"})",
         "join id=2 x=100 y=100 angle=0 speed=0 map=yard"},
        {"update", R"({"type":3,"id":2,"x":100.500000,"y":100.000000,"angle":45.000000,"speed":1.750000,"health":65,"move_forward":1,"move_backward":0,"strafe_left":0,"strafe_right":1})",
         "update id=2 x=100.5 y=100 angle=45 speed=1.75 health=65 forward=1 backward=0 left=0 right=1"},
        {"leave", R"({"type":2,"id":4})", "leave id=4"},
        {"kill", R"({"type":5,"id":2})", "kill id=2"},
        {"respawn", R"({"type":6,"id":2})", "respawn id=2"},
        {"hit", R"({"type":7,"source":1,"target":2})", "hit source=1 target=2"},
        {"end game", R"({"type":8,"winner":1})", "end winner=1"},
        // Numbers read as atoi and atof read their text.
        {"int written 2.9", R"({"type":5,"id":2.9})", "kill id=2"},
        {"int written 1e3", R"({"type":5,"id":1e3})", "kill id=1"},
        {"negative int", R"({"type":7,"source":-7,"target":-0})", "hit source=-7 target=0"},
        {"health 99.9", R"({"type":3,"health":99.9})", update_with_health(99)},
        {"health -0.5", R"({"type":3,"health":-0.5})", update_with_health(0)},
        {"health -35.9", R"({"type":3,"health":-35.9})", update_with_health(-35)},
        {"health beyond int held at the top", R"({"type":3,"health":1e30})",
         update_with_health(INT_MAX)},
        {"health beyond int held at the bottom", R"({"type":3,"health":-1e30})",
         update_with_health(INT_MIN)},
        {"floats with exponents", R"({"type":3,"x":1e3,"y":-25E-1,"angle":0.25e+1})",
         "update id=0 x=1000 y=-2.5 angle=2.5 speed=0 health=0 forward=0 backward=0 left=0 right=0"},
        {"tiny float", R"({"type":3,"x":1e-400})", update_zero},
        {"type written 2.9", R"({"type":2.9,"id":4})", "leave id=4"},
        {"type written 5e0", R"({"type":5e0,"id":4})", "kill id=4"},
        // Types that are no message.
        {"type 9", R"({"type":9,"id":2})", "none"},
        {"type 0", R"({"type":0,"id":2})", "none"},
        {"type -1", R"({"type":-1,"id":2})", "none"},
        {"type 0.9", R"({"type":0.9,"id":2})", "none"},
        {"no type", R"({"id":2})", "none"},
        {"type as a string", R"({"type":"3","id":2})", "none"},
        {"type true", R"({"type":true})", "none"},
        {"type null", R"({"type":null})", "none"},
        {"type in an array", R"({"type":[5],"id":2})", "none"},
        {"type only nested", R"({"inner":{"type":5},"id":2})", "none"},
        {"type in another case", R"({"Type":5,"id":2})", "none"},
        // Members.
        {"join without map", R"({"type":1,"id":2,"x":1.5})",
         "join id=2 x=1.5 y=0 angle=0 speed=0 map="},
        {"update without health", R"({"type":3,"id":1,"x":0.5})",
         "update id=1 x=0.5 y=0 angle=0 speed=0 health=0 forward=0 backward=0 left=0 right=0"},
        {"two ids, the first counts", R"({"type":5,"id":7,"id":8})", "kill id=7"},
        {"two ids, the first a string", R"({"type":5,"id":"8","id":9})", "kill id=0"},
        {"two types, the first counts", R"({"type":6,"type":5,"id":1})", "respawn id=1"},
        {"chat is its type only", R"({"type":4,"id":3,"message":"hi"})", "chat id=0 message="},
        {"extra and nested members ignored",
         R"({"type":6,"extra":[1,{"id":9}],"nested":{"id":8,"x":[]},"id":4,"more":null,"flag":false})",
         "respawn id=4"},
        {"number as a string reads 0", R"({"type":5,"id":"2"})", "kill id=0"},
        {"true reads 0", R"({"type":5,"id":true})", "kill id=0"},
        {"map as a number stays empty", R"({"type":1,"id":2,"map":7})",
         "join id=2 x=0 y=0 angle=0 speed=0 map="},
        {"map with a slash", R"({"type":1,"map":"gfx/one"})",
         "join id=0 x=0 y=0 angle=0 speed=0 map=gfx/one"},
        {"map with escapes undone", R"({"type":1,"map":"a\\b\"c\/d\u0001\t\u00e5"})",
         "join id=0 x=0 y=0 angle=0 speed=0 map=a\\b\"c/d\x01\t\xc3\xa5"},
        {"map ends at an escaped NUL", R"({"type":1,"map":"ab\u0000cd"})",
         "join id=0 x=0 y=0 angle=0 speed=0 map=ab"},
        {"map of 40 characters cut to 31", R"({"type":1,"map":")" + forty + "\"}",
         "join id=0 x=0 y=0 angle=0 speed=0 map=" + forty.substr(0, 31)},
        {"escaped name matches", R"({"type":5,"\u0069d":4})", "kill id=4"},
        {"names match exactly", R"({"type":5,"ID":4,"id ":5,"i":6})", "kill id=0"},
        // Form.
        {"white space around", " { \"type\" : 5 ,\n\t\"id\" : 2 } \r\n", "kill id=2"},
        {"text after the object", R"({"type":5,"id":2}x)", "none"},
        {"two objects", R"({"type":5,"id":2}{"type":5})", "none"},
        {"truncated", R"({"type":5,"id":2)", "none"},
        {"truncated in a string", R"({"type":1,"map":"ya)", "none"},
        {"empty", "", "none"},
        {"not JSON", "kill 2", "none"},
        {"top-level array", R"([{"type":5,"id":2}])", "none"},
        {"top-level number", "5", "none"},
        {"top-level string", R"("kill")", "none"},
        {"leading zero", R"({"type":5,"id":02})", "none"},
        {"plus sign", R"({"type":5,"id":+2})", "none"},
        {"trailing comma", R"({"type":5,"id":2,})", "none"},
        {"NaN", R"({"type":5,"id":NaN})", "none"},
        {"single quotes", R"({'type':5})", "none"},
        {"comment", R"({"type":5/*x*/})", "none"},
        {"bad escape", R"({"type":1,"map":"\x"})", "none"},
        {"lone surrogate", R"({"type":1,"map":"\ud800"})", "none"},
        // RapidJSON refuses numbers beyond a double's range even as text.
        {"1e400", R"({"type":5,"id":1e400})", "none"},
        {"400-digit integer", R"({"type":5,"id":)" + std::string(400, '9') + "}", "none"},
    };
    // Absent members read as 0 or empty. With duplicate names the first wins, even when it is the
    // wrong kind. Names must match byte for byte after unescaping, and only top-level members
    // count. A decoded map is cut to 31 characters and ends at an escaped NUL. The whole text must
    // be one JSON object with nothing after it.
    for (const auto& c : cases) EXPECT_EQ(decode_text(c.text), c.expected) << c.name << ": " << c.text;
}

TEST(ProtocolDecoder, ReadsOnlyWithinThePacket) {
    const std::string megabyte_of_brackets(1 << 20, '[');
    // Decoding both must return: none for the unclosed brackets, and the kill for the deep but
    // well-formed value, which is skipped.
    const std::string deep_value = std::string(1 << 20, '[') + std::string(1 << 20, ']');
    const std::string long_name(1000, 'm');
    // Each case goes through a packet of exactly its length. A NUL ends the text and the bytes
    // after it are ignored, and a text with no NUL must not be read past its last byte.
    const std::vector<TextCase> cases = {
        {"text without its NUL", R"({"type":5,"id":2})", "kill id=2"},
        {"text with its NUL", std::string(R"({"type":5,"id":2})") + '\0', "kill id=2"},
        {"bytes after the NUL ignored", std::string(R"({"type":5,"id":2})") + '\0' + "\xff{,",
         "kill id=2"},
        {"NUL inside the text ends it", std::string(R"({"type":5,)") + '\0' + R"("id":2})", "none"},
        {"number at the packet's end", R"({"type":5,"id":2)", "none"},
        {"string at the packet's end", R"({"type":1,"map":"yard)", "none"},
        {"escape at the packet's end", R"({"type":1,"map":"\u00)", "none"},
        {"lone number at the packet's end", "5", "none"},
        {"empty packet", "", "none"},
        {"only a NUL", std::string(1, '\0'), "none"},
        {"binary garbage", std::string("\x8b\x00\xff\x7f{\x01\"", 7), "none"},
        {"top-level array", R"([5,{"type":5}])", "none"},
        {"a megabyte of [", megabyte_of_brackets, "none"},
        {"an object over a megabyte of [", "{\"a\":" + megabyte_of_brackets, "none"},
        {"a value nested a million deep is skipped",
         "{\"a\":" + deep_value + R"(,"type":5,"id":3})", "kill id=3"},
        {"map name of 1000 characters cut to 31", R"({"type":1,"map":")" + long_name + "\"}",
         "join id=0 x=0 y=0 angle=0 speed=0 map=" + long_name.substr(0, 31)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_packet(c.text), c.expected) << c.name << ": " << c.text.substr(0, 80);
    // Null input gives no message, and describe handles null without anything to free.
    EXPECT_EQ(describe(network_message_new_from_packet(nullptr)), "none");
    EXPECT_EQ(describe(network_message_new(nullptr)), "none");
}

// A decoded message is always one of the eight types, with its names ended
// within their fields.
void expect_sound(const std::string& bytes, const std::string& origin) {
    const std::string from_packet = decode_packet(bytes);
    // The bytes cut at their first NUL, or all of them when there is none, since npos makes substr
    // take everything.
    const std::string until_nul = bytes.substr(0, bytes.find('\0'));
    // The text decoder must agree with the packet decoder on the same prefix. Example:
    // "{...}\0xyz" from a packet must decode like "{...}" as text.
    EXPECT_EQ(decode_text(until_nul), from_packet) << origin;
    if (from_packet == "none") return;
    // "type " marks an unknown type and <unterminated> a name field with no NUL in its 32 bytes;
    // neither may appear.
    EXPECT_EQ(from_packet.find("type "), std::string::npos) << origin << ": " << from_packet;
    EXPECT_EQ(from_packet.find("<unterminated>"), std::string::npos) << origin << ": " << from_packet;
}

TEST(ProtocolDecoder, SurvivesRandomBytesAndRandomJsonPieces) {
    const char* pieces[] = {"{", "}", "[", "]", ",", ":", "\"", "\"type\"", "\"id\"", "\"map\"",
                            "\"health\"", "1", "5", "-", ".", "e", "9", "\\", "\\u00", "null",
                            " ", "\"x\"", "true", "\x01", "\xff"};
    // The fixed seed makes the 2000 rounds the same on every run. Odd rounds use raw bytes and
    // even rounds join JSON pieces, with 0 to 63 elements each.
    srand(11);
    for (int round = 0; round < 2000; round++) {
        std::string bytes;
        const int length = rand() % 64;
        for (int i = 0; i < length; i++) {
            if (round % 2) bytes += static_cast<char>(rand() % 256);
            else bytes += pieces[rand() % (sizeof pieces / sizeof pieces[0])];
        }
        expect_sound(bytes, "round " + std::to_string(round));
    }
}

TEST(ProtocolDecoder, ReplaysTheFuzzCorpus) {
    int files = 0;
    // The path is relative to the working directory. A missing directory makes the iterator throw,
    // and an empty one fails the count below.
    for (const auto& entry : std::filesystem::directory_iterator("tests/fuzz/corpus")) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        expect_sound(bytes, entry.path().string());
        files++;
    }
    EXPECT_GT(files, 0);
}

// Runs call with the first, second, ... allocation through operator new
// failing, until it runs through without one failing. Every run must give
// either nothing or the whole result.
template <typename Call, typename Describe>
void expect_all_or_nothing_when_memory_runs_out(const char* name, Call call,
                                                Describe describe_result,
                                                const std::string& nothing) {
    // A first run with no failure set gives the whole result that the last run is compared with.
    const std::string whole = describe_result(call());
    int failed_runs = 0;
    // On run N the Nth allocation fails. The loop stops at the first run where that failure never
    // happens, after at most 1000 runs. Example: a call making 3 allocations fails on runs 0, 1
    // and 2, and run 3 completes and must equal the whole result.
    for (long allocation = 0; allocation < 1000; allocation++) {
        allocation_failed = false;
        allocations_before_failure = allocation;
        auto result = call();
        // Reset before describing, so the test's own allocations cannot be the one that fails when
        // the call made fewer allocations than the count.
        allocations_before_failure = -1;
        const std::string described = describe_result(result);
        // The failure never happened, so this run made every allocation it needed and is the full
        // run.
        if (!allocation_failed) {
            EXPECT_EQ(described, whole) << name;
            break;
        }
        EXPECT_EQ(described, nothing) << name << ", allocation " << allocation << " failing";
        failed_runs++;
    }
    // Without this check, a call that never allocates would pass without any failing run.
    EXPECT_GT(failed_runs, 0) << name << " allocates nothing that could fail";
}

TEST(ProtocolMemory, RunningOutOfMemoryDropsTheMessage) {
    const std::string name(40, 'm');
    // The text also carries a nested member to skip and a map longer than 31 characters, so
    // decoding takes those paths too.
    const std::string join =
        R"({"type":1,"id":2,"x":1.5,"y":2.5,"angle":3.5,"speed":4.5,"extra":[{"a":1}],"map":")" +
        name + "\"}";
    // A 44-character name, within the builder's 63-character limit, so building does not cut it.
    std::string map_name = "gfx/" + name;
    Map map = map_named(map_name.data());
    expect_all_or_nothing_when_memory_runs_out(
        "decoding a join", [&] { return network_message_new(join.c_str()); }, describe_and_free,
        "none");
    expect_all_or_nothing_when_memory_runs_out(
        "decoding an update", [&] { return network_message_new(update_text_of_example.c_str()); },
        describe_and_free, "none");
    expect_all_or_nothing_when_memory_runs_out(
        "building a join", [&] { return network_message_text_join(&player_2, &map); }, text_of,
        "<null>");
    expect_all_or_nothing_when_memory_runs_out(
        "building an update", [&] { return network_message_text_update(&player_2); }, text_of,
        "<null>");
}

}  // namespace
