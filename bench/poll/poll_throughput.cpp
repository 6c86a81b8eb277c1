// Poll throughput of the tracking console's engine on one line shared by 1, 5 and 20 simulated
// DF units at 2400 baud, against the limit the wire sets, and the console's CPU use while the
// line is idle.
//
// Each poll is 6 bytes out and 7 bytes back, 10 bits a byte, plus the unit's turnaround:
//   wire ideal  = 13 x 10 / 2400 s + turnaround per poll.
// The simulator paces both directions of the line (a unit hears a command's last byte when it
// would have arrived on a real line), so this is the limit the simulated line imposes, and the
// engine's own overhead is measured against it. POLLTIME is 0, below the ideal, so the cycles
// follow one another as fast as the engine and the 50 ms poll timer allow.
//
// Usage: poll_throughput [cycles-per-size (default 8)] [turnaround-ms (default 10)]
#include "benchutil.h"
#include "fakesites.h"
#include "lines.h"

#include "platform/commandline.h"
#include "pollcom/azimarkengine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/resource.h>
#include <vector>

namespace {

using benchutil::cpuSeconds;

using Clock = std::chrono::steady_clock;

// The test site collection, noting when each cycle starts and when its last reply is in.
class TimedSites : public polltest::FakeSites {
public:
    pollcom::TPollSite* GetFirstPolledSite() override {
        starts.push_back(Clock::now());
        return FakeSites::GetFirstPolledSite();
    }
    // The end of each cycle: the last unit's reply has been accepted.
    void BrgRcvd(pollcom::TSerialCommand* s, const std::uint8_t* m, std::int32_t n,
                 bool& g) override {
        FakeSites::BrgRcvd(s, m, n, g);
        if (g && m[0] == lastAddress)
            ends.push_back(Clock::now());
    }
    std::vector<Clock::time_point> starts;
    std::vector<Clock::time_point> ends;
    std::uint8_t lastAddress = 0;
};

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Runs the event loop until pred() holds (checked whenever the engine's state may have changed,
// at least every 5 ms) or the deadline passes.
bool runUntil(const std::function<bool()>& pred, int timeoutMs) {
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (pred())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return pred();
}

// CPU use of the whole process (engine and the idle simulator) over `ms` of event loop.
double idleCpuPercent(int milliseconds) {
    const double c0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * (cpuSeconds() - c0) / (static_cast<double>(t.elapsed()) / 1000.0);
}

struct Result {
    int units;
    double cycleMs;     // start to start
    double busyMs;      // start to the cycle's last reply
    double wireIdealMs; // 13 bytes + turnaround per poll
    double overheadPerPollMs;
    int missed;
};

Result measure(int units, int cycles, double turnaroundMs) {
    std::vector<polltest::UnitOnLine> spec;
    for (int a = 1; a <= units; ++a)
        spec.push_back({a, "4.23", turnaroundMs});
    polltest::SimLine line(spec);
    if (!line.ok()) {
        std::fprintf(stderr, "simulator did not start\n");
        std::exit(1);
    }
    TimedSites sites;
    for (int a = 1; a <= units; ++a)
        sites.add("Unit" + std::to_string(a), static_cast<std::uint8_t>(a));
    pollcom::TAzimarkEngine engine(sites);
    engine.PollCom.Port = line.path();
    engine.POLLTIME = 0;
    engine.DFRESPONSETIME = 500;
    engine.SamplingDelay = 0;
    engine.RunButtonDown = true;

    sites.lastAddress = static_cast<std::uint8_t>(units);
    const auto& ends = sites.ends;

    if (!engine.EnsurePortOpen()) {
        std::fprintf(stderr, "port did not open\n");
        std::exit(1);
    }
    const int warmup = 2;
    engine.PollTimer.start();
    runUntil([&] { return static_cast<int>(sites.starts.size()) > warmup + cycles; },
             60000 + cycles * units * 200);
    engine.PollTimer.stop();
    runUntil([&] { return engine.PollCom.Queue.Idle(); }, 5000);

    double cycleSum = 0, busySum = 0;
    int n = 0;
    for (int i = warmup; i + 1 < static_cast<int>(sites.starts.size()) && n < cycles; ++i, ++n) {
        cycleSum += ms(sites.starts[static_cast<std::size_t>(i + 1)] -
                       sites.starts[static_cast<std::size_t>(i)]);
        // The first end after this start.
        for (auto e : ends)
            if (e > sites.starts[static_cast<std::size_t>(i)]) {
                busySum += ms(e - sites.starts[static_cast<std::size_t>(i)]);
                break;
            }
    }
    int missed = 0;
    for (auto& s : sites.sites)
        missed += s->missedPolls;
    const double byteMs = 10.0 * 1000.0 / 2400.0;
    Result r{};
    r.units = units;
    r.cycleMs = n ? cycleSum / n : 0;
    r.busyMs = n ? busySum / n : 0;
    r.wireIdealMs = units * (13 * byteMs + turnaroundMs);
    r.overheadPerPollMs = (r.busyMs - r.wireIdealMs) / units;
    r.missed = missed;
    engine.ClosePort();
    return r;
}

} // namespace

int main(int argc, char** argv) {
    platform::CommandLine cmd("poll_throughput",
                              "Measures the poll engine's cycle time on a simulated 2400-baud "
                              "line against the wire time of its frames, and its idle CPU.");
    cmd.addPositional("cycles", "Poll cycles per line size (default 8).", platform::Arity::Optional);
    cmd.addPositional("turnaround", "The units' turnaround delay in ms (default 10).",
                      platform::Arity::Optional);
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    const auto cycles = cmd.positional("cycles").isEmpty()
                            ? std::optional<long long>(8)
                            : cmd.intValue("cycles", 1, 100000);
    const auto turnaround = cmd.positional("turnaround").isEmpty()
                                ? std::optional<double>(10.0)
                                : cmd.doubleValue("turnaround", 0, 10000);
    if (!cycles || !turnaround)
        return 2;
    QCoreApplication app(argc, argv);

    std::printf("poll throughput, 2400 baud, turnaround %.1f ms, %lld cycles per size\n",
                *turnaround, *cycles);
    std::printf("%5s %10s %10s %11s %12s %12s %12s %7s\n", "units", "cycle ms", "busy ms",
                "wire ideal", "cycle/ideal", "busy/ideal", "ovh/poll ms", "missed");
    for (int units : {1, 5, 20}) {
        const Result r = measure(units, static_cast<int>(*cycles), *turnaround);
        std::printf("%5d %10.1f %10.1f %11.1f %11.3fx %11.3fx %12.2f %7d\n", r.units, r.cycleMs,
                    r.busyMs, r.wireIdealMs, r.cycleMs / r.wireIdealMs, r.busyMs / r.wireIdealMs,
                    r.overheadPerPollMs, r.missed);
    }

    // Idle: the port open, both engine threads running, nothing queued.
    {
        polltest::SimLine line(std::vector<polltest::UnitOnLine>{{1}});
        polltest::FakeSites sites;
        sites.add("Net", 1).ipEnabled = true; // no site polled on the line
        pollcom::TAzimarkEngine engine(sites);
        engine.PollCom.Port = line.path();
        engine.RunButtonDown = true;
        if (!engine.EnsurePortOpen())
            return 1;
        const double held = idleCpuPercent(3000);
        engine.PollTimer.start(); // Run mode with no site on the line: cycles queue nothing
        const double running = idleCpuPercent(3000);
        engine.PollTimer.stop();
        engine.ClosePort();
        std::printf("idle CPU (whole process, simulator included): port open %.2f%%, "
                    "poll timer running %.2f%%\n",
                    held, running);
    }
    return 0;
}
