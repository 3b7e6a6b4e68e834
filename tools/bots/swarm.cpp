#include "swarm.h"

#include "network.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int64_t microseconds_per_second = 1000000;
// Every bot's host is looked after at least this often, also when nothing
// arrives: ENet resends and acknowledges inside its service call.
constexpr int64_t housekeeping_interval = 5000;
// An update's sequence number rides in the thousandths of its position: x
// carries the low three digits, y the next three. Floats near 2000 still
// hold a thousandth, and "%f" keeps six places on the wire.
constexpr int64_t sequence_modulus = 1000000;
constexpr int64_t sequence_digits = 1000;
// The server puts a respawned player here; no bot walks on this spot.
constexpr float spawn_x = 100.0f;
constexpr float spawn_y = 100.0f;
constexpr float walking_speed = 1.8f;
constexpr double walking_pixels_per_second = 180.0;
// Send times of the last updates of each bot, to time their relays.
constexpr size_t sent_ring_size = 8192;
// Behind by more than this many periods, a bot skips the missed updates
// rather than send them in a burst.
constexpr int max_catch_up = 5;

// A relay that a later one overtook counts as missing only once it has not
// come for this long; coming sooner, it counts as out of order alone.
constexpr int64_t overtaken_patience = 1000000;
// More gaps than this in one stream are counted missing at once.
constexpr size_t max_open_gaps = 10000;

enum class BotState { connecting, playing, vanished, refused, lost };

struct SentUpdate {
    int64_t sequence;
    int64_t at;
};

// What one bot knows of the updates of another bot of the swarm.
struct PeerTrack {
    // The next sequence number due; 0 before the first arrives.
    int64_t expected;
    // The first sequence number that must arrive: the sender's updates from
    // this one on left it after the receiver had joined.
    int64_t bound;
    // Sequence numbers overtaken by a later one, with the time they were.
    std::map<int64_t, int64_t> overtaken;
};

struct Bot {
    int index;
    BotState state;
    ENetHost* host;
    ENetPeer* peer;
    // The bot's player as the senders need it; id 0 until its own join.
    GameObject player;
    int alive;
    int64_t respawn_at;
    int64_t last_sequence;
    std::vector<SentUpdate> sent;
    std::unordered_map<int, PeerTrack> tracks;
    int64_t next_update_at;
    int64_t next_hit_at;
    int64_t next_garbage_at;
    int64_t last_serviced;
    // Arrival of the frame player's previous update; 0 when none counts.
    int64_t frame_last_arrival;
    double walk_centre_x;
    double walk_centre_y;
    double walk_radius;
    double walk_phase;
    int garbage_kind;
    bool disconnected;
};

struct HostDeleter {
    void operator()(ENetHost* host) const { enet_host_destroy(host); }
};

}  // namespace

struct Swarm {
    SwarmOptions options;
    int64_t started;
    std::vector<std::unique_ptr<Bot>> bots;
    std::unordered_map<int, Bot*> ours;
    std::set<int> joined_ids;
    int frame_player;
    bool sending;
    int64_t next_vanish_at;
    size_t vanish_cursor;
    std::mt19937 random;
    SwarmFigures interval;
    SwarmFigures total;
};

namespace {

double seconds_since_start(const Swarm* swarm, int64_t now) {
    return static_cast<double>(now - swarm->started) / microseconds_per_second;
}

void swarm_say(const Swarm* swarm, int64_t now, const Bot* bot, const char* what) {
    printf("[%7.2fs] bot %d", seconds_since_start(swarm, now), bot->index);
    if (bot->player.id) printf(" (player %d)", bot->player.id);
    printf(": %s\n", what);
}

void figures_clear(SwarmFigures* figures) {
    Histogram latency = std::move(figures->latency);
    Histogram frame = std::move(figures->frame);
    *figures = SwarmFigures{};
    figures->latency = std::move(latency);
    figures->frame = std::move(frame);
    histogram_clear(&figures->latency);
    histogram_clear(&figures->frame);
}

void figures_add(SwarmFigures* into, const SwarmFigures& from) {
    into->sent += from.sent;
    into->received += from.received;
    into->updates_sent += from.updates_sent;
    into->relays_checked += from.relays_checked;
    into->hits_sent += from.hits_sent;
    into->respawns_sent += from.respawns_sent;
    into->garbage_sent += from.garbage_sent;
    into->kills += from.kills;
    into->frame_player_kills += from.frame_player_kills;
    into->end_games += from.end_games;
    into->missing += from.missing;
    into->out_of_order += from.out_of_order;
    into->vanished += from.vanished;
    into->refused += from.refused;
    into->lost += from.lost;
    histogram_merge(&into->latency, &from.latency);
    histogram_merge(&into->frame, &from.frame);
    into->longest_step_gap = std::max(into->longest_step_gap, from.longest_step_gap);
}

double random_between(Swarm* swarm, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(swarm->random);
}

// A period of the given rate, drawn between half and one and a half of it,
// so that bots with equal rates do not fall into step.
int64_t jittered_period(Swarm* swarm, double rate) {
    return static_cast<int64_t>(random_between(swarm, 0.5, 1.5) * microseconds_per_second / rate);
}

// The bot one sees the swarm's shared events through: the first playing.
const Bot* swarm_observer(const Swarm* swarm) {
    for (const auto& bot : swarm->bots)
        if (bot->state == BotState::playing) return bot.get();
    return nullptr;
}

void swarm_choose_frame_player(Swarm* swarm) {
    if (swarm->options.frame_player) {
        swarm->frame_player = swarm->options.frame_player;
        return;
    }
    swarm->frame_player = 0;
    for (int id : swarm->joined_ids) {
        if (swarm->ours.count(id)) continue;
        swarm->frame_player = id;
        return;
    }
}

Bot* swarm_add_bot(Swarm* swarm) {
    auto bot = std::make_unique<Bot>();
    bot->index = static_cast<int>(swarm->bots.size());
    bot->state = BotState::connecting;
    bot->last_serviced = swarm_clock();
    bot->sent.assign(sent_ring_size, SentUpdate{-1, 0});
    // Each walks its own circle, well away from the spawn point.
    bot->walk_centre_x = 360.0 + (bot->index * 157) % 1000;
    bot->walk_centre_y = 300.0 + (bot->index * 211) % 700;
    bot->walk_radius = 40.0 + (bot->index % 5) * 15.0;
    bot->walk_phase = random_between(swarm, 0.0, 2.0 * std::numbers::pi);
    bot->garbage_kind = bot->index;
    std::unique_ptr<ENetHost, HostDeleter> host(enet_host_create(nullptr, 1, 2, 0, 0));
    if (!host) {
        fprintf(stderr, "skarvo-bots: ENet could not make a host for bot %d\n", bot->index);
        return nullptr;
    }
    // Nothing the server says comes near this; a peer cannot make us
    // assemble more.
    host->maximumPacketSize = 4096;
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = static_cast<enet_uint16>(swarm->options.port);
    bot->peer = enet_host_connect(host.get(), &address, 2, 0);
    if (!bot->peer) {
        fprintf(stderr, "skarvo-bots: ENet could not start bot %d's connection\n", bot->index);
        return nullptr;
    }
    bot->host = host.release();
    swarm->bots.push_back(std::move(bot));
    return swarm->bots.back().get();
}

void bot_drop_host(Bot* bot) {
    if (bot->host) enet_host_destroy(bot->host);
    bot->host = nullptr;
    bot->peer = nullptr;
}

// The sequence number nearest to reference whose residue this is.
int64_t sequence_unwrap(int64_t residue, int64_t reference) {
    int64_t offset = (residue - reference % sequence_modulus) % sequence_modulus;
    if (offset < 0) offset += sequence_modulus;
    if (offset >= sequence_modulus / 2) offset -= sequence_modulus;
    return reference + offset;
}

int64_t sequence_digits_of(float value) {
    int64_t digits = std::llround(static_cast<double>(value) * sequence_digits) % sequence_digits;
    return digits < 0 ? digits + sequence_digits : digits;
}

int64_t sequence_residue(float x, float y) {
    return sequence_digits_of(y) * sequence_digits + sequence_digits_of(x);
}

// The bot's next step on its circle, with the sequence number in the
// thousandths of its position.
void bot_walk(Swarm* swarm, Bot* bot, int64_t sequence) {
    bot->walk_phase += walking_pixels_per_second / swarm->options.update_rate / bot->walk_radius;
    if (bot->walk_phase > 2.0 * std::numbers::pi) bot->walk_phase -= 2.0 * std::numbers::pi;
    const int64_t residue = sequence % sequence_modulus;
    const double x = std::round(bot->walk_centre_x + bot->walk_radius * std::cos(bot->walk_phase));
    const double y = std::round(bot->walk_centre_y + bot->walk_radius * std::sin(bot->walk_phase));
    bot->player.x =
        static_cast<float>(x + static_cast<double>(residue % sequence_digits) / sequence_digits);
    bot->player.y =
        static_cast<float>(y + static_cast<double>(residue / sequence_digits) / sequence_digits);
    // Facing along the circle.
    double angle = bot->walk_phase * 180.0 / std::numbers::pi + 90.0;
    if (angle >= 360.0) angle -= 360.0;
    bot->player.angle = static_cast<float>(angle);
    bot->player.speed = walking_speed;
}

void bot_send_update(Swarm* swarm, Bot* bot, int64_t now) {
    const int64_t sequence = ++bot->last_sequence;
    bot_walk(swarm, bot, sequence);
    network_send_update_message(bot->host, bot->peer, &bot->player);
    bot->sent[static_cast<size_t>(sequence) % sent_ring_size] = {sequence, now};
    swarm->interval.updates_sent++;
    swarm->interval.sent++;
}

// A living bot of ours other than the shooter, picked at random.
Bot* swarm_pick_target(Swarm* swarm, const Bot* shooter) {
    std::vector<Bot*> targets;
    for (const auto& bot : swarm->bots)
        if (bot.get() != shooter && bot->state == BotState::playing && bot->alive)
            targets.push_back(bot.get());
    if (targets.empty()) return nullptr;
    return targets[std::uniform_int_distribution<size_t>(0, targets.size() - 1)(swarm->random)];
}

void bot_send_hit(Swarm* swarm, Bot* bot) {
    Bot* target = swarm_pick_target(swarm, bot);
    if (!target) return;
    network_send_hit_message(bot->host, bot->peer, &bot->player, &target->player);
    swarm->interval.hits_sent++;
    swarm->interval.sent++;
}

std::string garbage_random_bytes(Swarm* swarm, size_t length) {
    std::string bytes(length, '\0');
    for (char& byte : bytes) byte = static_cast<char>(swarm->random() & 0xff);
    return bytes;
}

std::string garbage_text_of(char* text) {
    std::string copy = text ? text : "";
    free(text);
    return copy;
}

// A literal with its NUL, as texts go on the wire.
template <size_t size>
std::string text_with_nul(const char (&text)[size]) {
    return std::string(text, size);
}

struct GarbagePacket {
    std::string bytes;
    enet_uint8 channel;
    enet_uint32 flags;
};

// Things no server may act on, one kind after the other. A message the
// server did act on would show: an update on the wrong channel repeats the
// bot's last sequence number, a kill would kill the frame player.
GarbagePacket garbage_next(Swarm* swarm, Bot* bot) {
    constexpr enet_uint32 reliable = ENET_PACKET_FLAG_RELIABLE;
    constexpr int kinds = 11;
    const int kind = bot->garbage_kind++ % kinds;
    switch (kind) {
    case 0: return {garbage_random_bytes(swarm, 1 + swarm->random() % 256), 1, reliable};
    case 1: {
        std::string text = garbage_text_of(network_message_text_update(&bot->player));
        text.resize(1 + swarm->random() % (text.size() - 1));
        return {text, 1, reliable};
    }
    case 2: return {text_with_nul("[3,1,2]"), 1, reliable};
    case 3: return {text_with_nul(R"({"type":99,"id":1})"), 1, reliable};
    case 4: {
        // The bot's last update again, on the channel games never use.
        std::string text = garbage_text_of(network_message_text_update(&bot->player));
        return {text + '\0', 0, reliable};
    }
    case 5: return {std::string(), 1, reliable};
    case 6: return {std::string(1500, '[') + std::string(1500, ']') + '\0', 1, reliable};
    case 7: {
        GameObject victim{};
        victim.id = swarm->frame_player ? swarm->frame_player : 1;
        std::string text = garbage_text_of(network_message_text_kill(&victim));
        return {text + '\0', 1, reliable};
    }
    case 8: return {text_with_nul("{\"type\":\"\xff\xfe\x01\"}"), 1, reliable};
    case 9: return {garbage_random_bytes(swarm, 4000), 1, reliable};
    default: return {garbage_random_bytes(swarm, 1 + swarm->random() % 64), 1, 0};
    }
}

void bot_send_garbage(Swarm* swarm, Bot* bot) {
    GarbagePacket garbage = garbage_next(swarm, bot);
    ENetPacket* packet =
        enet_packet_create(garbage.bytes.data(), garbage.bytes.size(), garbage.flags);
    if (!packet) return;
    if (enet_peer_send(bot->peer, garbage.channel, packet) != 0) {
        enet_packet_destroy(packet);
        return;
    }
    enet_host_flush(bot->host);
    swarm->interval.garbage_sent++;
    swarm->interval.sent++;
}

void bot_send_due(Swarm* swarm, Bot* bot, int64_t now) {
    if (!bot->alive) {
        if (bot->respawn_at && now >= bot->respawn_at) {
            network_send_respawn_message(bot->host, bot->peer, &bot->player);
            bot->respawn_at = 0;
            swarm->interval.respawns_sent++;
            swarm->interval.sent++;
        }
        return;
    }
    const auto period = static_cast<int64_t>(microseconds_per_second / swarm->options.update_rate);
    if (now - bot->next_update_at > max_catch_up * period) bot->next_update_at = now;
    while (now >= bot->next_update_at) {
        bot_send_update(swarm, bot, now);
        bot->next_update_at += period;
    }
    if (swarm->options.hit_rate > 0 && now >= bot->next_hit_at) {
        bot_send_hit(swarm, bot);
        bot->next_hit_at = now + jittered_period(swarm, swarm->options.hit_rate);
    }
    if (swarm->options.garbage_rate > 0 && now >= bot->next_garbage_at) {
        bot_send_garbage(swarm, bot);
        bot->next_garbage_at = now + jittered_period(swarm, swarm->options.garbage_rate);
    }
}

void bot_handle_own_join(Swarm* swarm, Bot* bot, const NetworkMessageJoin& join, int64_t now) {
    bot->player.id = join.id;
    bot->player.x = join.x;
    bot->player.y = join.y;
    bot->player.health = 100;
    bot->alive = 1;
    bot->state = BotState::playing;
    // The first update takes the bot off the spawn point at once.
    bot->next_update_at = now;
    if (swarm->options.hit_rate > 0)
        bot->next_hit_at = now + jittered_period(swarm, swarm->options.hit_rate);
    if (swarm->options.garbage_rate > 0)
        bot->next_garbage_at = now + jittered_period(swarm, swarm->options.garbage_rate);
    // From now on the server relays to this bot whatever the others send,
    // and to the others all this bot sends.
    for (const auto& other : swarm->bots) {
        if (other.get() == bot || other->state != BotState::playing) continue;
        bot->tracks[other->player.id] = PeerTrack{0, other->last_sequence + 1, {}};
        other->tracks[bot->player.id] = PeerTrack{0, 1, {}};
    }
    swarm->ours[join.id] = bot;
    swarm_choose_frame_player(swarm);
    swarm_say(swarm, now, bot, "joined");
}

void bot_handle_join(Swarm* swarm, Bot* bot, const NetworkMessageJoin& join, int64_t now) {
    // A newcomer hears of itself first.
    if (bot->player.id == 0) {
        bot_handle_own_join(swarm, bot, join, now);
        return;
    }
    if (swarm->joined_ids.insert(join.id).second) swarm_choose_frame_player(swarm);
}

void bot_check_relay(Swarm* swarm, Bot* bot, const Bot* sender, const NetworkMessageUpdate& update,
                     int64_t now) {
    auto found = bot->tracks.find(sender->player.id);
    if (found == bot->tracks.end()) return;
    PeerTrack& track = found->second;
    const int64_t reference = track.expected ? track.expected : track.bound;
    const int64_t sequence = sequence_unwrap(sequence_residue(update.x, update.y), reference);
    swarm->interval.relays_checked++;
    // Updates sent just before this bot joined may still come; the first one
    // must come no later than the bound.
    const int64_t due = track.expected ? track.expected : std::min(track.bound, sequence);
    if (sequence < due) {
        // Late, or a second time.
        track.overtaken.erase(sequence);
        swarm->interval.out_of_order++;
    } else if (sequence > due && sequence - due > static_cast<int64_t>(max_open_gaps)) {
        swarm->interval.missing += static_cast<uint64_t>(sequence - due);
    } else {
        for (int64_t skipped = due; skipped < sequence; skipped++) track.overtaken[skipped] = now;
    }
    track.expected = std::max(track.expected, sequence + 1);
    const SentUpdate& sent = sender->sent[static_cast<size_t>(sequence) % sent_ring_size];
    if (sent.sequence == sequence) histogram_add(&swarm->interval.latency, now - sent.at);
}

void bot_handle_update(Swarm* swarm, Bot* bot, const NetworkMessageUpdate& update, int64_t now) {
    // The server speaks to a player about itself only when it respawns it.
    if (update.id == bot->player.id) {
        bot->alive = 1;
        bot->player.health = 100;
        return;
    }
    if (update.id == swarm->frame_player) {
        if (bot->frame_last_arrival)
            histogram_add(&swarm->interval.frame, now - bot->frame_last_arrival);
        bot->frame_last_arrival = now;
    }
    auto sender = swarm->ours.find(update.id);
    if (sender == swarm->ours.end()) return;
    if (update.x == spawn_x && update.y == spawn_y) return;
    bot_check_relay(swarm, bot, sender->second, update, now);
}

void bot_handle_kill(Swarm* swarm, Bot* bot, const NetworkMessageKill& kill, int64_t now) {
    if (kill.id == bot->player.id && bot->alive) {
        bot->alive = 0;
        bot->player.health = 0;
        bot->respawn_at =
            now + static_cast<int64_t>(swarm->options.respawn_delay * microseconds_per_second);
        swarm->interval.kills++;
    }
    if (kill.id == swarm->frame_player) {
        // A dead player sends nothing: its silence is no frame.
        bot->frame_last_arrival = 0;
        if (swarm_observer(swarm) == bot) swarm->interval.frame_player_kills++;
    }
}

void bot_handle_receive(Swarm* swarm, Bot* bot, const ENetPacket* packet, int64_t now) {
    swarm->interval.received++;
    NetworkMessage* message = network_message_new_from_packet(packet);
    if (!message) return;
    switch (message->type) {
    case NETWORK_MESSAGE_JOIN: bot_handle_join(swarm, bot, message->join, now); break;
    case NETWORK_MESSAGE_UPDATE: bot_handle_update(swarm, bot, message->update, now); break;
    case NETWORK_MESSAGE_KILL: bot_handle_kill(swarm, bot, message->kill, now); break;
    case NETWORK_MESSAGE_END_GAME:
        if (swarm_observer(swarm) == bot) swarm->interval.end_games++;
        break;
    default: break;
    }
    free(message);
}

void bot_handle_disconnect(Swarm* swarm, Bot* bot, int64_t now) {
    bot->disconnected = true;
    if (bot->state == BotState::connecting) {
        bot->state = BotState::refused;
        swarm->interval.refused++;
        swarm_say(swarm, now, bot, "could not connect: refused or no answer");
    } else if (bot->state == BotState::playing) {
        bot->state = BotState::lost;
        swarm->interval.lost++;
        swarm_say(swarm, now, bot, "disconnected from the server");
    }
}

// Hands the bot every event pending on its host.
void bot_service(Swarm* swarm, Bot* bot) {
    ENetEvent event;
    while (bot->host && !bot->disconnected && enet_host_service(bot->host, &event, 0) > 0) {
        const int64_t now = swarm_clock();
        switch (event.type) {
        case ENET_EVENT_TYPE_RECEIVE:
            bot_handle_receive(swarm, bot, event.packet, now);
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT: bot_handle_disconnect(swarm, bot, now); break;
        default: break;
        }
    }
    bot->last_serviced = swarm_clock();
    if (bot->disconnected) bot_drop_host(bot);
}

// Counts as missing the overtaken relays that have not come since before
// the given time, and forgets them.
void swarm_count_overtaken(Swarm* swarm, int64_t before) {
    for (const auto& receiver : swarm->bots) {
        for (auto& [id, track] : receiver->tracks) {
            for (auto gap = track.overtaken.begin(); gap != track.overtaken.end();) {
                if (gap->second < before) {
                    swarm->interval.missing++;
                    gap = track.overtaken.erase(gap);
                } else {
                    ++gap;
                }
            }
        }
    }
}

void swarm_vanish_one(Swarm* swarm, int64_t now) {
    const size_t count = swarm->bots.size();
    for (size_t step = 0; step < count; step++) {
        Bot* bot = swarm->bots[(swarm->vanish_cursor + step) % count].get();
        if (bot->state != BotState::playing) continue;
        swarm->vanish_cursor = (swarm->vanish_cursor + step + 1) % count;
        // Destroying the host drops the peer without a word to the server,
        // as a pulled cable would.
        bot_drop_host(bot);
        bot->state = BotState::vanished;
        swarm->interval.vanished++;
        swarm_say(swarm, now, bot, "vanishes without a disconnect");
        Bot* newcomer = swarm_add_bot(swarm);
        if (newcomer) swarm_say(swarm, now, newcomer, "connects in its place");
        return;
    }
}

}  // namespace

int64_t swarm_clock() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * microseconds_per_second + now.tv_nsec / 1000;
}

Swarm* swarm_new(const SwarmOptions* options) {
    auto swarm = std::make_unique<Swarm>();
    swarm->options = *options;
    swarm->started = swarm_clock();
    swarm->frame_player = options->frame_player;
    swarm->sending = true;
    swarm->random.seed(9);
    figures_clear(&swarm->interval);
    figures_clear(&swarm->total);
    if (options->vanish_every > 0)
        swarm->next_vanish_at =
            swarm->started + static_cast<int64_t>(options->vanish_every * microseconds_per_second);
    for (int index = 0; index < options->bots; index++) {
        if (!swarm_add_bot(swarm.get())) {
            swarm_free(swarm.release());
            return nullptr;
        }
    }
    return swarm.release();
}

void swarm_free(Swarm* swarm) {
    if (!swarm) return;
    for (const auto& bot : swarm->bots) bot_drop_host(bot.get());
    delete swarm;
}

void swarm_step(Swarm* swarm, int64_t deadline) {
    int64_t now = swarm_clock();
    int64_t wake = deadline;
    std::vector<pollfd> sockets;
    std::vector<Bot*> owners;
    for (const auto& bot : swarm->bots) {
        if (!bot->host) continue;
        sockets.push_back({bot->host->socket, POLLIN, 0});
        owners.push_back(bot.get());
        wake = std::min(wake, bot->last_serviced + housekeeping_interval);
        if (!swarm->sending || bot->state != BotState::playing) continue;
        if (bot->alive) wake = std::min(wake, bot->next_update_at);
        if (!bot->alive && bot->respawn_at) wake = std::min(wake, bot->respawn_at);
    }
    if (swarm->sending && swarm->next_vanish_at) wake = std::min(wake, swarm->next_vanish_at);
    wake = std::max(wake, now);
    const int64_t wait = wake - now;
    const timespec timeout = {static_cast<time_t>(wait / microseconds_per_second),
                              static_cast<long>(wait % microseconds_per_second * 1000)};
    const int ready = ppoll(sockets.data(), sockets.size(), &timeout, nullptr);
    const int64_t woke = swarm_clock();
    if (ready == 0)
        swarm->interval.longest_step_gap = std::max(swarm->interval.longest_step_gap, woke - wake);

    for (size_t i = 0; i < sockets.size(); i++) {
        Bot* bot = owners[i];
        if ((sockets[i].revents & POLLIN) || woke - bot->last_serviced >= housekeeping_interval)
            bot_service(swarm, bot);
    }
    now = swarm_clock();
    if (swarm->sending) {
        for (size_t i = 0; i < swarm->bots.size(); i++) {
            Bot* bot = swarm->bots[i].get();
            if (bot->state == BotState::playing && bot->host) bot_send_due(swarm, bot, now);
        }
        if (swarm->next_vanish_at && now >= swarm->next_vanish_at) {
            swarm_vanish_one(swarm, now);
            swarm->next_vanish_at +=
                static_cast<int64_t>(swarm->options.vanish_every * microseconds_per_second);
        }
    }
    swarm->interval.longest_step_gap =
        std::max(swarm->interval.longest_step_gap, swarm_clock() - woke);
}

void swarm_stop_sending(Swarm* swarm) { swarm->sending = false; }

void swarm_count_undelivered(Swarm* swarm) {
    swarm_count_overtaken(swarm, INT64_MAX);
    for (const auto& receiver : swarm->bots) {
        if (receiver->state != BotState::playing) continue;
        for (const auto& [id, track] : receiver->tracks) {
            auto found = swarm->ours.find(id);
            if (found == swarm->ours.end() || found->second->state != BotState::playing) continue;
            const Bot* sender = found->second;
            const int64_t first_due = track.expected ? track.expected : track.bound;
            if (sender->last_sequence >= first_due)
                swarm->interval.missing +=
                    static_cast<uint64_t>(sender->last_sequence - first_due + 1);
        }
    }
}

void swarm_give_up_connecting(Swarm* swarm) {
    const int64_t now = swarm_clock();
    for (const auto& bot : swarm->bots) {
        if (bot->state != BotState::connecting) continue;
        bot->state = BotState::refused;
        swarm->interval.refused++;
        swarm_say(swarm, now, bot.get(), "could not connect within the run");
        bot_drop_host(bot.get());
    }
}

void swarm_disconnect(Swarm* swarm, int64_t deadline) {
    for (const auto& bot : swarm->bots) {
        if (bot->host && bot->state == BotState::playing) {
            enet_peer_disconnect(bot->peer, 0);
        } else {
            bot_drop_host(bot.get());
        }
    }
    for (bool waiting = true; waiting && swarm_clock() < deadline;) {
        waiting = false;
        for (const auto& bot : swarm->bots) {
            if (!bot->host) continue;
            ENetEvent event;
            while (enet_host_service(bot->host, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
                if (event.type == ENET_EVENT_TYPE_DISCONNECT) bot->disconnected = true;
            }
            if (bot->disconnected) {
                bot_drop_host(bot.get());
            } else {
                waiting = true;
            }
        }
        if (waiting) {
            const timespec pause = {0, 1000000};
            nanosleep(&pause, nullptr);
        }
    }
}

int swarm_connected(const Swarm* swarm) {
    int connected = 0;
    for (const auto& bot : swarm->bots)
        connected += bot->state == BotState::connecting || bot->state == BotState::playing;
    return connected;
}

int swarm_playing(const Swarm* swarm) {
    int playing = 0;
    for (const auto& bot : swarm->bots) playing += bot->state == BotState::playing;
    return playing;
}

SwarmFigures swarm_take_interval(Swarm* swarm) {
    swarm_count_overtaken(swarm, swarm_clock() - overtaken_patience);
    SwarmFigures ended = swarm->interval;
    figures_add(&swarm->total, ended);
    figures_clear(&swarm->interval);
    return ended;
}

const SwarmFigures* swarm_total(const Swarm* swarm) { return &swarm->total; }

int swarm_frame_player(const Swarm* swarm) { return swarm->frame_player; }
