// skarvo-bots: a swarm of players for load, soak and fault tests of a hosted
// game on this machine. See usage() for the options.
#include "network.h"
#include "swarm.h"

#include <getopt.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Exit statuses as listed in usage(); when relays were lost and a connection failed as well, main
// returns 2.
constexpr int exit_usage = 1;
constexpr int exit_messages_lost = 2;
constexpr int exit_connection = 3;
// Upper end of --seconds, --vanish-every and --report-every: one day in seconds.
constexpr double longest_run = 24 * 3600.0;

// seconds is the playing time, report_every the gap between reports and drain the wait after
// sending stops, all in seconds.
struct BotsOptions {
    SwarmOptions swarm;
    double seconds;
    double report_every;
    double drain;
};

// The %d is filled with swarm_max_bots, the same upper end that options_parse gives --bots.
void usage(FILE* out) {
    fprintf(out,
            "usage: skarvo-bots [options]\n"
            "Connects bots to the game hosted on 127.0.0.1, plays, checks the relays and\n"
            "reports; stops by itself.\n"
            "  --bots N            players to connect, 1 to %d (4)\n"
            "  --seconds S         how long to play (10)\n"
            "  --rate R            updates per bot and second (60)\n"
            "  --hits R            hits per bot and second on the other bots (1)\n"
            "  --respawn-delay S   from death to the respawn request (0.2)\n"
            "  --vanish-every S    every S seconds one bot leaves without a disconnect and a\n"
            "                      new one connects (0: never)\n"
            "  --garbage R         packets no server may act on, per bot and second (0)\n"
            "  --frame-player ID   the player whose relayed updates time the host's frames\n"
            "                      (0: the lowest identifier not of the swarm, the host's)\n"
            "  --report-every S    seconds between reports (5)\n"
            "  --drain S           after playing, seconds to wait for relays in flight (1)\n"
            "  --port P            the server's UDP port (8899)\n"
            "Exit status: 0 all well, 1 bad options, 2 a relay missing or out of order,\n"
            "3 a bot could not connect or lost its server.\n",
            swarm_max_bots);
}

// Every option takes a number, between its low and high ends.
struct NumberOption {
    const char* name;
    double low;
    double high;
    // The default, until the command line says otherwise.
    double value;
};

// A number within the option's range; exits with status 1 on anything else.
double option_number(const NumberOption& option, const char* text) {
    // Rejects text with no number, anything after the number such as "12x", infinities and NaN,
    // and values outside low..high; both ends of the range are allowed.
    char* end = nullptr;
    const double value = strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value < option.low ||
        value > option.high) {
        fprintf(stderr, "skarvo-bots: --%s wants a number from %g to %g, not \"%s\"\n",
                option.name, option.low, option.high, text);
        exit(exit_usage);
    }
    return value;
}

BotsOptions options_parse(int argc, char** argv) {
    // Each row gives name, low, high and default; a row's index is also the value getopt_long
    // returns for that option.
    NumberOption numbers[] = {
        {"bots", 1, swarm_max_bots, 4},
        {"seconds", 0.1, longest_run, 10},
        {"rate", 1, 1000, 60},
        {"hits", 0, 1000, 1},
        {"respawn-delay", 0, 60, 0.2},
        {"vanish-every", 0, longest_run, 0},
        {"garbage", 0, 1000, 0},
        {"frame-player", 0, 1e9, 0},
        {"report-every", 0.1, longest_run, 5},
        {"drain", 0, 60, 1},
        {"port", 1, 65535, 8899},
    };
    constexpr int count = sizeof numbers / sizeof numbers[0];
    // help takes the value one past the last row, so any other return from 0 to count - 1 indexes
    // numbers directly.
    constexpr int help = count;
    // count + 2 entries: one per number, one for --help, and a last zeroed one that ends the table
    // for getopt_long.
    option long_options[count + 2] = {};
    for (int i = 0; i < count; i++)
        long_options[i] = {numbers[i].name, required_argument, nullptr, i};
    long_options[count] = {"help", no_argument, nullptr, help};
    // The empty short-option string accepts long options only.
    for (int chosen; (chosen = getopt_long(argc, argv, "", long_options, nullptr)) != -1;) {
        if (chosen == help) {
            usage(stdout);
            exit(0);
        }
        // getopt_long says '?' for what it does not know.
        if (chosen < 0 || chosen >= count) {
            usage(stderr);
            exit(exit_usage);
        }
        // required_argument guarantees that optarg is set here; when an option is repeated, the
        // last one wins.
        numbers[chosen].value = option_number(numbers[chosen], optarg);
    }
    // optind is the first argument getopt_long did not consume, so any positional argument is an
    // error.
    if (optind < argc) {
        fprintf(stderr, "skarvo-bots: unexpected argument \"%s\"\n", argv[optind]);
        exit(exit_usage);
    }
    // Looks a row up by name, giving 0.0 for a name not in the table.
    const auto value = [&](const char* name) {
        for (const NumberOption& number : numbers)
            if (!strcmp(number.name, name)) return number.value;
        return 0.0;
    };
    BotsOptions options = {};
    // The casts truncate, so --bots 2.9 plays with 2 bots and --port 8899.5 uses 8899.
    options.swarm.port = static_cast<int>(value("port"));
    options.swarm.bots = static_cast<int>(value("bots"));
    options.swarm.update_rate = value("rate");
    options.swarm.hit_rate = value("hits");
    options.swarm.garbage_rate = value("garbage");
    options.swarm.respawn_delay = value("respawn-delay");
    options.swarm.vanish_every = value("vanish-every");
    options.swarm.frame_player = static_cast<int>(value("frame-player"));
    options.seconds = value("seconds");
    options.report_every = value("report-every");
    options.drain = value("drain");
    return options;
}

// Zero or negative seconds give 0 instead of a division by zero.
double per_second(uint64_t count, double seconds) {
    return seconds > 0 ? static_cast<double>(count) / seconds : 0.0;
}

// Rates are taken over the interval's own length, not the whole run; at is the time since the
// start.
void report_interval(const SwarmFigures& figures, double at, double seconds, int playing,
                     int bots) {
    printf(
        "[%7.2fs] bots %d/%d  sent %.0f/s  received %.0f/s  relay ms p50 %.2f p99 %.2f max %.2f"
        "  host frame ms p50 %.2f p99 %.2f max %.2f  kills %llu  missing %llu  out of order %llu\n",
        at, playing, bots, per_second(figures.sent, seconds), per_second(figures.received, seconds),
        histogram_percentile_ms(&figures.latency, 0.5),
        histogram_percentile_ms(&figures.latency, 0.99), histogram_max_ms(&figures.latency),
        histogram_percentile_ms(&figures.frame, 0.5), histogram_percentile_ms(&figures.frame, 0.99),
        histogram_max_ms(&figures.frame), static_cast<unsigned long long>(figures.kills),
        static_cast<unsigned long long>(figures.missing),
        static_cast<unsigned long long>(figures.out_of_order));
}

// User plus system CPU time that the process has used so far, in seconds.
double cpu_seconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed separately; a microsecond sum above one million still
    // converts correctly after the division.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void report_total(const SwarmFigures& total, const BotsOptions& options, int frame_player,
                  double seconds) {
    // %llu needs unsigned long long, whose width uint64_t need not share.
    const auto count = [](uint64_t value) { return static_cast<unsigned long long>(value); };
    const Histogram& latency = total.latency;
    const Histogram& frame = total.frame;
    printf("--- skarvo-bots: %d bots, %.1f s ---\n", options.swarm.bots, seconds);
    printf("sent          %.0f/s: updates %.0f/s, hits %.1f/s, respawns %.1f/s, garbage %.1f/s\n",
           per_second(total.sent, seconds), per_second(total.updates_sent, seconds),
           per_second(total.hits_sent, seconds), per_second(total.respawns_sent, seconds),
           per_second(total.garbage_sent, seconds));
    printf("received      %.0f/s\n", per_second(total.received, seconds));
    printf("relay latency p50 %.2f ms, p99 %.2f ms, max %.2f ms (%llu relays checked)\n",
           histogram_percentile_ms(&latency, 0.5), histogram_percentile_ms(&latency, 0.99),
           histogram_max_ms(&latency), count(total.relays_checked));
    // Each frame sample is the gap between two arrivals of the frame player's updates, so the
    // sample count is the number of gaps.
    printf("host frame    p50 %.2f ms, p99 %.2f ms, max %.2f ms (player %d, %llu gaps)\n",
           histogram_percentile_ms(&frame, 0.5), histogram_percentile_ms(&frame, 0.99),
           histogram_max_ms(&frame), frame_player, count(frame.samples));
    printf("kills         %llu of bots, %llu of the frame player; game over announced %llu times\n",
           count(total.kills), count(total.frame_player_kills), count(total.end_games));
    printf("missing       %llu\n", count(total.missing));
    printf("out of order  %llu\n", count(total.out_of_order));
    printf("bots          vanished %llu, could not connect %llu, lost the server %llu\n",
           count(total.vanished), count(total.refused), count(total.lost));
    // The CPU time covers the whole process, drain included, but is divided by the played seconds;
    // longest_step_gap is in microseconds.
    printf("swarm itself  cpu %.0f%%, longest step %.2f ms\n", 100.0 * cpu_seconds() / seconds,
           static_cast<double>(total.longest_step_gap) / 1000.0);
    // One line for scripts.
    printf("result bots=%d seconds=%.1f sent_per_s=%.0f received_per_s=%.0f relay_p50_ms=%.3f "
           "relay_p99_ms=%.3f relay_max_ms=%.3f frame_p50_ms=%.3f frame_p99_ms=%.3f "
           "frame_max_ms=%.3f frame_gaps=%llu kills=%llu frame_player_kills=%llu missing=%llu "
           "out_of_order=%llu vanished=%llu refused=%llu lost=%llu\n",
           options.swarm.bots, seconds, per_second(total.sent, seconds),
           per_second(total.received, seconds), histogram_percentile_ms(&latency, 0.5),
           histogram_percentile_ms(&latency, 0.99), histogram_max_ms(&latency),
           histogram_percentile_ms(&frame, 0.5), histogram_percentile_ms(&frame, 0.99),
           histogram_max_ms(&frame), count(frame.samples), count(total.kills),
           count(total.frame_player_kills), count(total.missing), count(total.out_of_order),
           count(total.vanished), count(total.refused), count(total.lost));
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering makes each report appear as soon as its line ends, even when stdout is a
    // pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const BotsOptions options = options_parse(argc, argv);
    network_setup();
    // On failure the network is shut down again and the run exits with status 3.
    Swarm* swarm = swarm_new(&options.swarm);
    if (!swarm) {
        network_quit();
        return exit_connection;
    }
    // Sending runs from started to sending_ends, and only receiving goes on until ends so that
    // relays in flight can arrive; for example, --seconds 10 --drain 1 stops sending at 10 s and
    // ends at 11 s.
    const int64_t started = swarm_clock();
    // Truncates to whole microseconds.
    const auto microseconds = [](double seconds) { return static_cast<int64_t>(seconds * 1e6); };
    const int64_t sending_ends = started + microseconds(options.seconds);
    const int64_t ends = sending_ends + microseconds(options.drain);
    int64_t interval_started = started;
    int64_t next_report = started + microseconds(options.report_every);
    // Without a bot left on the server there is nothing more to see.
    for (int64_t now = started; now < ends && swarm_connected(swarm) > 0; now = swarm_clock()) {
        // Called on every pass once sending has ended; it only clears a flag.
        if (now >= sending_ends) swarm_stop_sending(swarm);
        // Each step returns by the next report or the end of the current phase, whichever comes
        // first; with reports every 5 s, 10 s of play and 1 s of drain, the deadlines run 5, 10,
        // 11.
        swarm_step(swarm, std::min(next_report, now < sending_ends ? sending_ends : ends));
        // Read again because the step itself takes time.
        now = swarm_clock();
        // The now >= ends test also prints the last interval, however short.
        if (now >= next_report || now >= ends) {
            // Taking the interval also folds it into the swarm's total and starts a fresh one.
            const SwarmFigures figures = swarm_take_interval(swarm);
            report_interval(figures, static_cast<double>(now - started) / 1e6,
                            static_cast<double>(now - interval_started) / 1e6, swarm_playing(swarm),
                            options.swarm.bots);
            interval_started = now;
            next_report = now + microseconds(options.report_every);
        }
    }
    // Order matters: undelivered relays and unfinished connections are counted into the interval
    // first, and the swarm_take_interval after them folds these counts into the total; its return
    // value is not needed.
    swarm_count_undelivered(swarm);
    swarm_give_up_connecting(swarm);
    swarm_take_interval(swarm);
    // Copied so the figures outlive swarm_free below.
    const SwarmFigures total = *swarm_total(swarm);
    // Drain time is not play time, and a loop that ended early because no bot was left shortens
    // the played time.
    const double played =
        std::min(options.seconds, static_cast<double>(swarm_clock() - started) / 1e6);
    report_total(total, options, swarm_frame_player(swarm), played);
    // Gives the bots one second to disconnect cleanly.
    swarm_disconnect(swarm, swarm_clock() + microseconds(1.0));
    swarm_free(swarm);
    network_quit();
    // Lost or reordered relays take precedence over connection failures in the exit status.
    if (total.missing || total.out_of_order) return exit_messages_lost;
    if (total.refused || total.lost) return exit_connection;
    return 0;
}
