// dfsim: serves a scenario of DF units, receivers and modems on pseudo-terminals, one per
// serial line, until SIGTERM or SIGINT.
//
//   dfsim SCENARIO.json [--link DIR] [--seed N] [--verbose]
#include "sim/simulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

namespace {

void usage() {
    std::fprintf(stderr, "usage: dfsim SCENARIO [--link DIR] [--seed N] [--verbose]\n"
                         "  --link DIR   make DIR/<line name> a link to each line's terminal\n"
                         "  --seed N     random seed (default: the scenario's)\n"
                         "  --verbose    print every frame\n");
}

std::string stamp() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    char b[32];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d.%03ld", t.tm_hour, t.tm_min, t.tm_sec,
                  ts.tv_nsec / 1000000);
    return b;
}

} // namespace

int main(int argc, char** argv) {
    std::string scenarioPath;
    sim::SimulatorOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--link" && i + 1 < argc) {
            options.linkDir = argv[++i];
        } else if (a == "--seed" && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long long v = std::strtoull(argv[++i], &end, 10);
            if (!end || *end) {
                usage();
                return 2;
            }
            options.seed = v;
        } else if (a == "--verbose") {
            options.verbose = true;
        } else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else if (!a.empty() && a[0] != '-' && scenarioPath.empty()) {
            scenarioPath = a;
        } else {
            usage();
            return 2;
        }
    }
    if (scenarioPath.empty()) {
        usage();
        return 2;
    }

    sim::Scenario scenario;
    try {
        scenario = sim::Scenario::load(scenarioPath);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dfsim: %s\n", e.what());
        return 1;
    }

    options.log = [](const std::string& s) {
        const bool warning = s.rfind("warning:", 0) == 0;
        std::FILE* f = warning ? stderr : stdout;
        std::fprintf(f, "%s %s\n", stamp().c_str(), s.c_str());
        std::fflush(f);
    };

    // The line threads must not take the stop signals: block them before the threads start
    // and wait for them here.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    sim::Simulator simulator(std::move(scenario), options);
    std::string error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "dfsim: %s\n", error.c_str());
        return 1;
    }
    for (sim::Line* l : simulator.lines()) {
        if (l->linkPath().empty())
            std::printf("line %s %s\n", l->name().c_str(), l->slavePath().c_str());
        else
            std::printf("line %s %s -> %s\n", l->name().c_str(), l->slavePath().c_str(),
                        l->linkPath().c_str());
    }
    std::printf("ready\n");
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    simulator.stop();
    std::printf("stopped\n");
    std::fflush(stdout);
    return 0;
}
