// The measuring build of the game, skarvo-probe: the game itself, unchanged,
// with library calls timed on their way through. A frame ends at each
// page flip; within a frame, the listen server's part runs from its first
// service call to the end of its last, and so does the client's. Every five
// seconds, and at exit, a line goes to standard error.
#include "histogram.h"

#include <SDL.h>
#include <dlfcn.h>
#include <enet/enet.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// In microseconds of probe_clock, so a report falls due after five seconds.
constexpr int64_t report_interval = 5000000;
// The listen server's host has room for 32 peers, the client's for 16.
constexpr size_t server_peer_count = 32;

// One host's share of a frame: started is when its first call of the frame began and ended is when
// its last call returned, so gaps between calls count too. A calls count of zero means the host
// was not serviced this frame.
struct PartOfFrame {
    int64_t started;
    int64_t ended;
    int calls;
    int events;
};

// Filled for the running interval and for the whole run. The most_ fields are maxima per frame
// rather than sums, and flush_time is in microseconds.
struct ProbeFigures {
    Histogram frame;
    Histogram server;
    Histogram client;
    uint64_t frames;
    uint64_t events;
    int most_server_events;
    int most_server_calls;
    uint64_t flushes;
    int64_t flush_time;
};

// Seconds and nanoseconds folded into microseconds; for example, 2 s and 500000 ns give 2000500.
int64_t probe_clock() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The listen server's host, once seen, for a look at its peers' queues.
ENetHost* server_host = nullptr;

// These hold what has gathered since the last report. Each report merges them into total and
// clears them.
ProbeFigures interval;
ProbeFigures total;
PartOfFrame server_part;
PartOfFrame client_part;
int64_t last_flip = 0;
int64_t interval_started = 0;
int64_t probe_started = 0;

void probe_clear(ProbeFigures* figures) {
    histogram_clear(&figures->frame);
    histogram_clear(&figures->server);
    histogram_clear(&figures->client);
    figures->frames = figures->events = figures->flushes = 0;
    figures->most_server_events = figures->most_server_calls = 0;
    figures->flush_time = 0;
}

// The span is in microseconds. The flush share is flush_time over span; for example, 50000 µs of
// flushing in a 5000000 µs span prints 1.0%.
void probe_report(const char* label, const ProbeFigures& figures, int64_t span) {
    const double seconds = static_cast<double>(span) / 1e6;
    fprintf(stderr,
            "probe %s: %.1f s, %llu frames; frame ms p50 %.2f p99 %.2f max %.2f; server part ms "
            "p50 %.2f p99 %.2f max %.2f (at most %d events, %d calls in a frame); client "
            "part ms p99 %.2f max %.2f; %.0f events/s; flushes %.0f/s taking %.1f%% of the time\n",
            label, seconds, static_cast<unsigned long long>(figures.frames),
            histogram_percentile_ms(&figures.frame, 0.5),
            histogram_percentile_ms(&figures.frame, 0.99), histogram_max_ms(&figures.frame),
            histogram_percentile_ms(&figures.server, 0.5),
            histogram_percentile_ms(&figures.server, 0.99), histogram_max_ms(&figures.server),
            figures.most_server_events, figures.most_server_calls,
            histogram_percentile_ms(&figures.client, 0.99), histogram_max_ms(&figures.client),
            static_cast<double>(figures.events) / seconds,
            static_cast<double>(figures.flushes) / seconds,
            100.0 * static_cast<double>(figures.flush_time) / static_cast<double>(span));
}

// ENet's flow control of the server's connected peers: the smallest
// throttle (of 32, which lets a peer have 64 KB in flight), the longest
// queue of commands not yet sent, the largest round trip.
void probe_report_peers() {
    // Nothing is printed until a call on a 32-peer host has been seen, or after that host is
    // destroyed.
    if (!server_host) return;
    // Starts at the scale, the highest throttle, and only goes down. With no connected peer, the
    // scale itself is printed.
    enet_uint32 throttle = ENET_PEER_PACKET_THROTTLE_SCALE;
    size_t queued = 0;
    enet_uint32 round_trip = 0;
    int connected = 0;
    for (size_t i = 0; i < server_host->peerCount; i++) {
        const ENetPeer* peer = &server_host->peers[i];
        if (peer->state != ENET_PEER_STATE_CONNECTED) continue;
        connected++;
        if (peer->packetThrottle < throttle) throttle = peer->packetThrottle;
        // The const_cast is there because enet_list_size takes a non-const list.
        const size_t waiting = enet_list_size(&const_cast<ENetPeer*>(peer)->outgoingCommands);
        if (waiting > queued) queued = waiting;
        if (peer->roundTripTime > round_trip) round_trip = peer->roundTripTime;
    }
    fprintf(stderr,
            "probe peers: %d connected; smallest throttle %u of %d, longest queue %zu commands, "
            "largest round trip %u ms\n",
            connected, throttle, ENET_PEER_PACKET_THROTTLE_SCALE, queued, round_trip);
}

// Histograms and counts add up, while the per-frame maxima keep the larger of the two.
void probe_merge(ProbeFigures* into, const ProbeFigures& from) {
    histogram_merge(&into->frame, &from.frame);
    histogram_merge(&into->server, &from.server);
    histogram_merge(&into->client, &from.client);
    into->frames += from.frames;
    into->events += from.events;
    if (from.most_server_events > into->most_server_events)
        into->most_server_events = from.most_server_events;
    if (from.most_server_calls > into->most_server_calls)
        into->most_server_calls = from.most_server_calls;
    into->flushes += from.flushes;
    into->flush_time += from.flush_time;
}

// Runs through atexit. It merges the interval that has not been reported yet, so the final partial
// stretch is included in the total.
void probe_at_exit() {
    const int64_t now = probe_clock();
    probe_merge(&total, interval);
    probe_report("total", total, now - probe_started);
}

// Called at the first flip. Clearing interval there drops any events counted by network calls
// before that flip.
void probe_start() {
    probe_clear(&interval);
    probe_clear(&total);
    probe_started = interval_started = probe_clock();
    atexit(probe_at_exit);
}

// A part with no calls adds nothing to the histogram. The reset zeroes calls, so the next call
// records a fresh start.
void part_close(PartOfFrame* part, Histogram* histogram) {
    if (part->calls) histogram_add(histogram, part->ended - part->started);
    *part = PartOfFrame{};
}

template <typename Function>
Function probe_real(const char* name) {
    // RTLD_NEXT finds the next definition in search order after this object, which is the
    // library's own function that these definitions stand in front of.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int SDL_Flip(SDL_Surface* screen) {
    // The static local means the real function is looked up only once, on the first call.
    static const auto real = probe_real<int (*)(SDL_Surface*)>("SDL_Flip");
    // The timestamp is taken after the real flip returns, so a frame runs from the end of one flip
    // to the end of the next. The first flip only sets last_flip.
    const int result = real(screen);
    const int64_t now = probe_clock();
    if (!probe_started) probe_start();
    if (last_flip) {
        histogram_add(&interval.frame, now - last_flip);
        interval.frames++;
    }
    last_flip = now;
    // The maxima are read before part_close zeroes the server part.
    if (server_part.events > interval.most_server_events)
        interval.most_server_events = server_part.events;
    if (server_part.calls > interval.most_server_calls)
        interval.most_server_calls = server_part.calls;
    part_close(&server_part, &interval.server);
    part_close(&client_part, &interval.client);
    // A report is only checked for at a flip, so intervals end on a frame boundary and may run
    // somewhat past five seconds.
    if (now - interval_started >= report_interval) {
        probe_report("interval", interval, now - interval_started);
        probe_report_peers();
        probe_merge(&total, interval);
        probe_clear(&interval);
        interval_started = now;
    }
    return result;
}

namespace {

// Counts one call that services or collects events of the host.
template <typename Call>
int probe_network_call(ENetHost* host, Call call) {
    // The server's host is told apart by its peer count alone. Every other host counts as the
    // client's.
    PartOfFrame* part = host->peerCount == server_peer_count ? &server_part : &client_part;
    if (part == &server_part) server_host = host;
    const int64_t started = probe_clock();
    const int result = call();
    // The start is taken only for the frame's first call. Each later call only moves the end.
    if (!part->calls) part->started = started;
    part->ended = probe_clock();
    part->calls++;
    // A positive result means an event was delivered. Events from both hosts go into the
    // interval's count.
    if (result > 0) {
        part->events++;
        interval.events++;
    }
    return result;
}

}  // namespace

extern "C" int enet_host_service(ENetHost* host, ENetEvent* event, enet_uint32 timeout) {
    static const auto real =
        probe_real<int (*)(ENetHost*, ENetEvent*, enet_uint32)>("enet_host_service");
    // The lambda passes the original arguments through unchanged, and its result is returned as
    // is.
    return probe_network_call(host, [&] { return real(host, event, timeout); });
}

extern "C" int enet_host_check_events(ENetHost* host, ENetEvent* event) {
    static const auto real = probe_real<int (*)(ENetHost*, ENetEvent*)>("enet_host_check_events");
    return probe_network_call(host, [&] { return real(host, event); });
}

// Flushes belong to neither part of the frame. They are only counted and timed.
extern "C" void enet_host_flush(ENetHost* host) {
    static const auto real = probe_real<void (*)(ENetHost*)>("enet_host_flush");
    const int64_t started = probe_clock();
    real(host);
    interval.flushes++;
    interval.flush_time += probe_clock() - started;
}

extern "C" void enet_host_destroy(ENetHost* host) {
    static const auto real = probe_real<void (*)(ENetHost*)>("enet_host_destroy");
    // The pointer is forgotten before the real destroy, so probe_report_peers does not walk peers
    // that are being freed.
    if (host == server_host) server_host = nullptr;
    real(host);
}
