// Rig-control benchmark of the site server: what a hamlib client tuning the receiver costs a
// console polling the same site. The real AzimarkServer serves one simulated DF unit with an
// ICOM receiver behind it on a 2400-baud line; a console-like client polls the unit over the
// main port (one "Poll" out, its bearing reply awaited, then a pause of 40..80 ms) while, in
// the second half, a hamlib-protocol client on the rig-control port keeps to 10 requests a
// second ("F <Hz>", "f", "l STRENGTH" in turn, each waiting for its answer; a request that
// takes longer than its share of the second delays the next). The hamlib client first runs
// alone for 10 s, for its own latency on a quiet line.
//
//   server_rigctl_bench [--polls N] [--rate R]
//
// Reported: the poll's reply latency without and with the hamlib client (median, p90, max),
// the added latency, the hamlib requests' own latency and their rate achieved, and every
// lost or wrong answer on either port. Exit status 1 when a poll or a request was lost or
// answered wrongly.
#include "dfproto/framers.h"
#include "platform/commandline.h"
#include "serverbench.h"
#include "sim/simulator.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using Bytes = dfproto::Bytes;
using serverbench::Clock;
using serverbench::connectTo;
using serverbench::msSince;

constexpr int kUnit = 1;
constexpr std::uint8_t kReceiver = 0x4A;

bool waitListening(int port, double ms) {
    const auto t = Clock::now();
    while (msSince(t) < ms) {
        const int fd = connectTo(port);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void sendAll(int fd, const void* data, std::size_t n) {
    [[maybe_unused]] auto sent = ::send(fd, data, n, MSG_NOSIGNAL);
}

// Reads from fd for up to `ms`, giving each chunk to f until f says it has what it waits for.
template <class F> bool readUntil(int fd, double ms, F&& f) {
    const auto t = Clock::now();
    std::uint8_t buf[2048];
    while (msSince(t) < ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        if (f(buf, static_cast<std::size_t>(n)))
            return true;
    }
    return false;
}

struct Stats {
    double median = 0, p90 = 0, max = 0;
};
Stats stats(std::vector<double> v) {
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p90 = v[std::min(v.size() - 1, v.size() * 9 / 10)];
    s.max = v.back();
    return s;
}

// `polls` polls of the unit over the main port; the latency of each, and the polls lost.
std::vector<double> pollRun(int port, int polls, int& lost) {
    std::vector<double> lat;
    const int fd = connectTo(port);
    if (fd < 0) {
        lost = polls;
        return lat;
    }
    std::mt19937 rng(7);
    const Bytes poll{0xFE, 0xFE, kUnit, 0xE0, 0x00, 0xFD};
    for (int i = 0; i < polls; ++i) {
        dfproto::ServerFramer framer;
        const auto t = Clock::now();
        sendAll(fd, poll.data(), poll.size());
        const bool got = readUntil(fd, 3000, [&](const std::uint8_t* b, std::size_t n) {
            bool bearing = false;
            framer.feed(b, n, [&](const Bytes& f) { bearing |= f.size() == 3 && f[0] == kUnit; });
            return bearing;
        });
        if (got)
            lat.push_back(msSince(t));
        else
            ++lost;
        std::this_thread::sleep_for(std::chrono::milliseconds(40 + rng() % 41));
    }
    ::close(fd);
    return lat;
}

struct HamlibRun {
    std::vector<double> lat;
    int requests = 0, wrong = 0;
    double seconds = 0;
};

// A hamlib-protocol client keeping to `rate` requests a second until told to stop.
void hamlibClient(int port, double rate, const std::atomic<bool>& stop, HamlibRun& out) {
    const int fd = connectTo(port);
    if (fd < 0) {
        ++out.wrong;
        return;
    }
    const double every = 1000.0 / rate;
    const auto start = Clock::now();
    std::uint64_t hz = 145'500'000;
    while (!stop) {
        const auto due =
            start + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double, std::milli>(every * out.requests));
        std::this_thread::sleep_until(due);
        std::string request, expect;
        switch (out.requests % 3) {
        case 0:
            hz = 145'500'000 + static_cast<std::uint64_t>(out.requests % 7) * 12'500;
            request = "F " + std::to_string(hz) + "\n";
            expect = "RPRT 0\n";
            break;
        case 1:
            request = "f\n";
            expect = std::to_string(hz) + "\n";
            break;
        default:
            request = "l STRENGTH\n";
            break;
        }
        std::string reply;
        const auto t = Clock::now();
        sendAll(fd, request.data(), request.size());
        const bool got = readUntil(fd, 5000, [&](const std::uint8_t* b, std::size_t n) {
            reply.append(reinterpret_cast<const char*>(b), n);
            return !reply.empty() && reply.back() == '\n';
        });
        const bool right = got && (expect.empty() ? reply.rfind("RPRT", 0) != 0 : reply == expect);
        if (right)
            out.lat.push_back(msSince(t));
        else
            ++out.wrong;
        ++out.requests;
    }
    out.seconds = msSince(start) / 1000.0;
    ::close(fd);
}

void print(const char* what, const std::vector<double>& v, int lost) {
    const Stats s = stats(v);
    std::printf("%-44s %7zu %6d %9.1f %9.1f %9.1f\n", what, v.size(), lost, s.median, s.p90, s.max);
}

} // namespace

int main(int argc, char** argv) {
    platform::CommandLine cmd("server_rigctl_bench",
                              "Added latency of a console's poll through AzimarkServer while a "
                              "hamlib client tunes the receiver on the rig-control port.");
    cmd.addValueOption({"polls"}, "N", "Polls in each half.", "300");
    cmd.addValueOption({"rate"}, "R", "Requests a second of the hamlib client.", "10");
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    const auto pollsValue = cmd.intValue("polls", 1, 1000000);
    const auto rateValue = cmd.doubleValue("rate", 0.1, 100);
    if (!pollsValue || !rateValue)
        return 2;
    const int polls = static_cast<int>(*pollsValue);

    char tmpl[] = "/tmp/rigctlbench.XXXXXX";
    const std::string work = ::mkdtemp(tmpl);
    sim::Scenario s;
    sim::TransmitterSpec t;
    t.position = {0.05, 0.15};
    t.frequencyMHz = 145.5;
    s.transmitters = {t};
    sim::LineSpec line;
    line.name = "bench";
    line.baud = 2400;
    sim::UnitSpec u;
    u.name = "U1";
    u.address = kUnit;
    u.firmware = "4.23";
    u.turnaroundMs = 15;
    u.noiseDeg = 0;
    u.receiver.kind = sim::ReceiverSpec::Kind::IcR8500;
    u.receiver.civAddress = kReceiver;
    u.receiver.frequencyMHz = 145.5;
    line.units = {u};
    s.lines = {line};
    sim::SimulatorOptions o;
    o.linkDir = work;
    sim::Simulator simulator(s, o);
    std::string err;
    if (!simulator.start(&err)) {
        std::fprintf(stderr, "simulator: %s\n", err.c_str());
        return 1;
    }

    const int port = serverbench::freePort();
    int rigPort = serverbench::freePort();
    while (rigPort == port)
        rigPort = serverbench::freePort();
    const std::string home = work + "/home";
    ::mkdir(home.c_str(), 0700);
    std::ofstream(home + "/AzimarkServer.ini")
        << "[COM]\r\nPORT=0\r\n[IP]\r\nPORT=" << port
        << "\r\nMAX=10\r\nRUNS=1\r\n[RX]\r\nADDR=" << (kReceiver + 1)
        << "\r\n[DF]\r\nADDR=" << (kUnit - 1) << "\r\n[RIGCTL]\r\nPORT=" << rigPort
        << "\r\nLISTEN=127.0.0.1\r\n";
    const pid_t pid = serverbench::spawn(
        {serverbench::programDir() + "/AzimarkServer", "--home", home},
        {"DFSUITE_PORTS=COM1=" + simulator.line("bench")->path(), "QT_QPA_PLATFORM=offscreen"});
    if (pid <= 0 || !waitListening(port, 15000) || !waitListening(rigPort, 5000)) {
        std::fprintf(stderr, "AzimarkServer did not start\n");
        serverbench::stopProcess(pid);
        return 1;
    }
    // Let the start-up finish, then switch the unit's automatic output off again so that only
    // the polls bring bearings.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    if (const int fd = connectTo(port); fd >= 0) {
        const Bytes calOn{0xFE, 0xFE, kUnit, 0xE0, 0x0F, 0xFD};
        const Bytes autoOff{0xFE, 0xFE, kUnit, 0xE0, 0x03, 0xD5, 0xFD};
        sendAll(fd, calOn.data(), calOn.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sendAll(fd, autoOff.data(), autoOff.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::close(fd);
    }

    // The hamlib client alone first, for its own latency on a quiet line.
    HamlibRun quiet;
    {
        std::atomic<bool> stopQuiet{false};
        std::thread quietClient(hamlibClient, rigPort, *rateValue, std::cref(stopQuiet),
                                std::ref(quiet));
        std::this_thread::sleep_for(std::chrono::seconds(10));
        stopQuiet = true;
        quietClient.join();
    }
    int lostAlone = 0, lostBeside = 0;
    const std::vector<double> alone = pollRun(port, polls, lostAlone);
    std::atomic<bool> stop{false};
    HamlibRun hamlib;
    std::thread tuner(hamlibClient, rigPort, *rateValue, std::cref(stop), std::ref(hamlib));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<double> beside = pollRun(port, polls, lostBeside);
    stop = true;
    tuner.join();
    serverbench::stopProcess(pid);
    simulator.stop();
    std::filesystem::remove_all(work);

    std::printf("\nOne DF unit with an ICOM receiver on a simulated 2400-baud line; the main "
                "port's server-side receiver query every 2 s runs in both halves.\n\n");
    std::printf("%-44s %7s %6s %9s %9s %9s\n", "", "answers", "lost", "median ms", "p90 ms",
                "max ms");
    print("poll, no hamlib client", alone, lostAlone);
    char label[64];
    std::snprintf(label, sizeof label, "poll, hamlib client at %.0f requests/s", *rateValue);
    print(label, beside, lostBeside);
    print("hamlib requests alone", quiet.lat, quiet.wrong);
    print("hamlib requests beside the polls", hamlib.lat, hamlib.wrong);
    const Stats a = stats(alone), b = stats(beside);
    std::printf("\nadded poll latency: median %.1f ms, p90 %.1f ms; hamlib rate achieved %.2f "
                "requests/s\n",
                b.median - a.median, b.p90 - a.p90,
                hamlib.requests / std::max(hamlib.seconds, 1e-9));
    return lostAlone + lostBeside + hamlib.wrong + quiet.wrong > 0 ? 1 : 0;
}
