#include "client.h"
#include "network.h"
#include "support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A call that hands out the host's events: a service call, which may wait
// and reads the network, or a check, which collects events already received.
struct ServiceCall {
    ENetHost* host;
    bool checks_only;
    enet_uint32 timeout;
    int result;
    // ENet's clock when the call began.
    enet_uint32 at;
};

std::vector<ServiceCall> service_calls;
bool initialize_fails = false;

}  // namespace

// The test program stands in for three ENet functions, passing on to the
// real ones: every service call and every check is recorded (the host before
// ENet sees it), and the start of ENet can be made to fail.
extern "C" int enet_host_service(ENetHost* host, ENetEvent* event, enet_uint32 timeout) {
    using Service = int (*)(ENetHost*, ENetEvent*, enet_uint32);
    static const auto real = reinterpret_cast<Service>(dlsym(RTLD_NEXT, "enet_host_service"));
    service_calls.push_back({host, false, timeout, 0, enet_time_get()});
    const int result = real(host, event, timeout);
    service_calls.back().result = result;
    return result;
}

extern "C" int enet_host_check_events(ENetHost* host, ENetEvent* event) {
    using Check = int (*)(ENetHost*, ENetEvent*);
    static const auto real = reinterpret_cast<Check>(dlsym(RTLD_NEXT, "enet_host_check_events"));
    service_calls.push_back({host, true, 0, 0, enet_time_get()});
    const int result = real(host, event);
    service_calls.back().result = result;
    return result;
}

extern "C" int enet_initialize() {
    using Initialize = int (*)();
    static const auto real = reinterpret_cast<Initialize>(dlsym(RTLD_NEXT, "enet_initialize"));
    return initialize_fails ? -1 : real();
}

namespace {

std::vector<std::string> log_lines;
std::map<const ENetPeer*, std::string> peer_names;

std::string packet_text(const ENetPacket* packet) {
    return std::string(reinterpret_cast<const char*>(packet->data), packet->dataLength);
}

std::string event_text(const ENetEvent* event) {
    switch (event->type) {
    case ENET_EVENT_TYPE_CONNECT: return "connect " + peer_names[event->peer];
    case ENET_EVENT_TYPE_DISCONNECT: return "disconnect " + peer_names[event->peer];
    case ENET_EVENT_TYPE_RECEIVE: return "receive " + packet_text(event->packet);
    default: return "none";
    }
}

void log_destroyed(ENetPacket* packet) { log_lines.push_back("destroyed " + packet_text(packet)); }

// The first callback also arranges for the packet's destruction to be logged;
// the others read the packet, which the sanitizer build checks is still alive.
void first(ENetEvent* event) {
    log_lines.push_back("first " + event_text(event));
    if (event->type == ENET_EVENT_TYPE_RECEIVE) event->packet->freeCallback = log_destroyed;
}
void second(ENetEvent* event) { log_lines.push_back("second " + event_text(event)); }
void third(ENetEvent* event) { log_lines.push_back("third " + event_text(event)); }

// Tears the connection down on a disconnect, as the client's own callback
// does.
void disconnecting(ENetEvent* event) {
    log_lines.push_back("disconnecting " + event_text(event));
    if (event->type == ENET_EVENT_TYPE_DISCONNECT) client_disconnect();
}

void expect_lines(const std::vector<std::string>& expected) {
    EXPECT_EQ(log_lines, expected);
    log_lines.clear();
}

// The client's connection (client_connect) to a server host on loopback.
class EventManager : public ::testing::Test {
protected:
    void SetUp() override {
        log_lines.clear();
        peer_names.clear();
        service_calls.clear();
        network_setup();
        network_event_manager_setup();
        server = test_enet_host_listen(4);
        ASSERT_NE(server, nullptr);
        ASSERT_TRUE(client_connect("127.0.0.1", server->address.port));
        peer_names[client_get_peer()] = "A";
    }

    void TearDown() override {
        client_disconnect();
        if (server) enet_host_destroy(server);
        network_event_manager_quit();
        network_quit();
    }

    void serve(const ENetEvent& event) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) server_peers.push_back(event.peer);
    }

    // Completes the client's connection; its connect event goes to the test.
    void connect_client() {
        ASSERT_TRUE(test_enet_pump(
            server, [this](const ENetEvent& event) { serve(event); }, client_get_host(),
            [](const ENetEvent&) {},
            [&] {
                return client_get_peer()->state == ENET_PEER_STATE_CONNECTED &&
                       server_peers.size() == 1;
            }));
    }

    // Pumps both hosts, leaving the client's events queued for the manager.
    bool pump_leaving_events(const std::function<bool()>& done) {
        return test_enet_pump(
            server, [this](const ENetEvent& event) { serve(event); }, client_get_host(), nullptr,
            done);
    }

    void server_send(ENetPeer* to, const char* text) {
        ENetPacket* packet = enet_packet_create(text, strlen(text), ENET_PACKET_FLAG_RELIABLE);
        ASSERT_EQ(enet_peer_send(to, 1, packet), 0);
        enet_host_flush(server);
    }

    // Sends texts from the server and waits until they are queued on the
    // client's side.
    void queue_on_client(const std::vector<const char*>& texts) {
        for (const char* text : texts) server_send(server_peers[0], text);
        ASSERT_TRUE(pump_leaving_events([&] {
            return enet_list_size(&client_get_peer()->dispatchedCommands) == texts.size();
        }));
    }

    // A first service call that may wait 10 ms, and later ones that wait no
    // further than 10 ms after it began (a tick of ENet's clock may pass
    // between the manager's reading and ours).
    void expect_service_calls(size_t count, ENetHost* host) {
        ASSERT_EQ(service_calls.size(), count);
        ASSERT_FALSE(service_calls[0].checks_only);
        EXPECT_EQ(service_calls[0].timeout, 10u);
        for (size_t i = 0; i < count; i++) {
            const ServiceCall& call = service_calls[i];
            EXPECT_EQ(call.host, host) << "call " << i;
            const enet_uint32 ends = call.at - service_calls[0].at + call.timeout;
            if (!call.checks_only) {
                EXPECT_LE(ends, 11u) << "call " << i << " waits too long";
            }
        }
    }

    ENetHost* server = nullptr;
    std::vector<ENetPeer*> server_peers;
};

TEST_F(EventManager, PendingEventsReachEveryCallbackInOrderWithinOneUpdate) {
    connect_client();
    network_event_manager_register_callback(first);
    network_event_manager_register_callback(second);
    network_event_manager_register_callback(third);
    // A second connection of the client's host gives a connect event that
    // waits beside two received packets of the first.
    ENetPeer* other = enet_host_connect(client_get_host(), &server->address, 2, 0);
    ASSERT_NE(other, nullptr);
    peer_names[other] = "B";
    ASSERT_TRUE(pump_leaving_events([&] {
        return other->state == ENET_PEER_STATE_CONNECTION_SUCCEEDED && server_peers.size() == 2;
    }));
    queue_on_client({"one", "two"});
    service_calls.clear();

    network_event_manager_update();

    expect_lines({
        "first connect B", "second connect B", "third connect B",
        "first receive one", "second receive one", "third receive one", "destroyed one",
        "first receive two", "second receive two", "third receive two", "destroyed two",
    });
    // One call per event and a last one that finds nothing.
    expect_service_calls(4, client_get_host());
    EXPECT_EQ(service_calls.back().result, 0);
}

TEST_F(EventManager, ACallbackRegisteredTwiceRunsTwice) {
    connect_client();
    network_event_manager_register_callback(first);
    network_event_manager_register_callback(first);
    network_event_manager_register_callback(second);
    queue_on_client({"one"});

    network_event_manager_update();

    expect_lines({"first receive one", "first receive one", "second receive one", "destroyed one"});
}

TEST_F(EventManager, ADisconnectCallbackThatDestroysTheHostEndsTheLoop) {
    connect_client();
    network_event_manager_register_callback(disconnecting);
    network_event_manager_register_callback(second);
    enet_peer_disconnect(server_peers[0], 0);
    ASSERT_TRUE(pump_leaving_events(
        [&] { return client_get_peer()->state == ENET_PEER_STATE_ZOMBIE; }));
    ENetHost* host = client_get_host();
    service_calls.clear();

    network_event_manager_update();

    expect_lines({"disconnecting disconnect A", "second disconnect A"});
    EXPECT_EQ(client_get_host(), nullptr);
    // Not one call on the destroyed host.
    expect_service_calls(1, host);
    service_calls.clear();
    network_event_manager_update();
    EXPECT_EQ(service_calls.size(), 0u);
    expect_lines({});
}

TEST_F(EventManager, WithoutAHostNoServiceCallIsMade) {
    network_event_manager_register_callback(first);
    client_disconnect();
    service_calls.clear();

    network_event_manager_update();

    EXPECT_EQ(service_calls.size(), 0u);
    expect_lines({});
}

TEST_F(EventManager, WithAHostAndNoTrafficOneServiceCallWaits10Milliseconds) {
    connect_client();
    network_event_manager_register_callback(first);
    service_calls.clear();

    network_event_manager_update();

    expect_service_calls(1, client_get_host());
    EXPECT_EQ(service_calls[0].result, 0);
    expect_lines({});
}

// A server that answers every text at once with the next number, as one
// that never pauses: there is always more on its way while the update runs.
// It does stop, far beyond what 10 ms can take, so that a loop without a
// bound fails instead of hanging.
ENetHost* feeding_server = nullptr;
ENetPeer* feeding_peer = nullptr;
int fed = 0;
constexpr int most_fed = 100000;

void feeding(ENetEvent* event) {
    if (event->type != ENET_EVENT_TYPE_RECEIVE || !feeding_server || fed == most_fed) return;
    const std::string text = std::to_string(++fed);
    enet_peer_send(feeding_peer, 1,
                   enet_packet_create(text.c_str(), text.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(feeding_server);
}

// The numbers the first callback saw received, in order.
std::vector<int> received_numbers() {
    std::vector<int> numbers;
    for (const std::string& line : log_lines)
        if (line.rfind("first receive ", 0) == 0) numbers.push_back(std::stoi(line.substr(14)));
    log_lines.clear();
    return numbers;
}

TEST_F(EventManager, AServerThatNeverPausesCannotHoldTheUpdate) {
    connect_client();
    network_event_manager_register_callback(first);
    network_event_manager_register_callback(feeding);
    feeding_server = server;
    feeding_peer = server_peers[0];
    fed = 0;
    queue_on_client({"0"});
    service_calls.clear();

    network_event_manager_update();

    // It went on serving while its 10 ms lasted, then stopped reading the
    // network and ended with what it had received.
    const std::vector<int> first_update = received_numbers();
    ASSERT_GT(first_update.size(), 1u);
    for (size_t i = 0; i < first_update.size(); i++)
        ASSERT_EQ(first_update[i], static_cast<int>(i));
    expect_service_calls(service_calls.size(), client_get_host());
    EXPECT_TRUE(service_calls.back().checks_only);
    EXPECT_EQ(service_calls.back().result, 0);

    // The next update goes on where it stopped.
    network_event_manager_update();
    const std::vector<int> second_update = received_numbers();
    ASSERT_FALSE(second_update.empty());
    EXPECT_EQ(second_update.front(), first_update.back() + 1);
    feeding_server = nullptr;
    feeding_peer = nullptr;
}

TEST_F(EventManager, QuitFreesTheCallbacksAndSetUpStartsAfresh) {
    connect_client();
    network_event_manager_register_callback(first);
    network_event_manager_quit();
    network_event_manager_quit();
    queue_on_client({"one"});
    network_event_manager_update();
    expect_lines({});

    // Dropped: there is no list to hold it.
    network_event_manager_register_callback(second);
    network_event_manager_setup();
    queue_on_client({"two"});
    network_event_manager_update();
    expect_lines({});

    network_event_manager_register_callback(nullptr);
    network_event_manager_register_callback(third);
    queue_on_client({"three"});
    network_event_manager_update();
    expect_lines({"third receive three"});
}

TEST(NetworkSetupDeathTest, EndsTheProcessSilentlyWithStatus1WhenENetCannotStart) {
    EXPECT_EXIT(
        {
            // Standard output joins standard error, which must stay empty.
            fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            initialize_fails = true;
            network_setup();
        },
        ::testing::ExitedWithCode(1), "^$");
}

}  // namespace
