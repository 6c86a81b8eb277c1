// dfsim: serves a scenario of DF units, receivers and modems on pseudo-terminals, one per
// serial line, until SIGTERM or SIGINT.
//
//   dfsim [--link DIR] [--seed N] [--verbose] SCENARIO.json
#include "platform/commandline.h"
#include "sim/simulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

namespace {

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
    platform::CommandLine cmd(
        "dfsim", "Serves simulated DF units, receivers and modems of a scenario on "
                 "pseudo-terminals, one per serial line, until SIGTERM or SIGINT. Prints one "
                 "\"line NAME PATH\" per line, then \"ready\".");
    cmd.addValueOption({"link"}, "DIR",
                       "Make DIR/<line name> a link to each line's terminal (DIR is created "
                       "when missing and removed again at stop).");
    cmd.addValueOption({"seed"}, "N", "Random seed (default: the scenario's).");
    cmd.addFlag({"verbose"}, "Print every frame.");
    cmd.addPositional("scenario", "The scenario file (see sim/scenarios/README.md).",
                      platform::Arity::Required);
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    sim::SimulatorOptions options;
    options.linkDir = cmd.value("link").toStdString();
    options.verbose = cmd.isSet("verbose");
    if (cmd.isSet("seed")) {
        bool ok = false;
        options.seed = cmd.value("seed").toULongLong(&ok);
        if (!ok) {
            cmd.reportError(
                QStringLiteral("'%1' is not a valid value for 'seed'").arg(cmd.value("seed")));
            return 2;
        }
    }
    const std::string scenarioPath = cmd.positional("scenario").toStdString();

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
