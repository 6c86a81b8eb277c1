// Relay benchmark of the site server: a client's command to the unit's reply at the client,
// and commands per second with 1 and 10 clients, through AzimarkServer and, on the same
// simulated 2400-baud line in the same run, through plain relays tuned as their users tune
// them: ser2net (its default character delay; the delay off; the delay off and TCP_NODELAY)
// and socat with TCP_NODELAY (one client only: socat relays one connection).
//
//   server_relay_bench [--rounds N] [--seconds S] [--no-peers]
//
// "cmd/s 1" is back to back: one client sends its next command the moment the reply of the
// last one has arrived, so any fixed pause a relay makes after each command shows against the
// wire-limited rate. Ctrl-C stops the run, the relays and the simulator, and removes the
// run's temporary folder.
//
// The line carries ten simulated DF units (addresses 1..10). Every exchange is "Check
// Hardware" (7 bytes out) answered by the 11-byte model reply after a 15 ms turnaround, so
// the wire-limited ideal of one exchange is 18 bytes x 10 bits / 2400 baud + 15 ms = 90 ms.
// Latency is measured with one client, and with ten clients connected of which one commands
// (the reply then goes to all ten; the spread of its arrival over the ten clients is the
// fan-out cost). Throughput: one client back to back; ten clients each commanding its own unit.
#include "dfproto/framers.h"
#include "platform/commandline.h"
#include "serverbench.h"
#include "sim/simulator.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = dfproto::Bytes;
using serverbench::Clock;
using serverbench::freePort;
using serverbench::msSince;
using serverbench::programDir;
using serverbench::spawn;
using serverbench::stopProcess;

// Set by SIGINT/SIGTERM: every loop ends early and main cleans up.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used from a signal handler");
extern "C" void onInterrupt(int) {
    g_interrupted = true;
}

Bytes checkHardware(int unit) {
    return {0xFE, 0xFE, static_cast<std::uint8_t>(unit), 0xE0, 0x03, 0xD6, 0xFD};
}

struct Client {
    int fd = -1;
    dfproto::ServerFramer framer;
    bool connectTo(int port) {
        fd = serverbench::connectTo(port);
        return fd >= 0;
    }
    void send(const Bytes& b) {
        [[maybe_unused]] auto n = ::send(fd, b.data(), b.size(), MSG_NOSIGNAL);
    }
    // Reads what is there; the model replies (from address, 'H') found, by unit.
    std::vector<int> readReplies() {
        std::vector<int> units;
        std::uint8_t buf[2048];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            framer.feed(buf, static_cast<std::size_t>(n), [&](const Bytes& f) {
                if (f.size() == 7 && f[1] == 'H')
                    units.push_back(f[0]);
            });
        }
        return units;
    }
    void drain() { testDrainFor(50); }
    void testDrainFor(int ms) {
        const auto t = Clock::now();
        while (msSince(t) < ms) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 5);
            readReplies();
        }
    }
    ~Client() {
        if (fd >= 0)
            ::close(fd);
    }
};

struct Stats {
    double median = 0, p90 = 0, mean = 0;
    int lost = 0;
};
Stats stats(std::vector<double> v, int lost) {
    Stats s;
    s.lost = lost;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p90 = v[std::min(v.size() - 1, v.size() * 9 / 10)];
    double sum = 0;
    for (double x : v)
        sum += x;
    s.mean = sum / static_cast<double>(v.size());
    return s;
}

struct Result {
    std::string peer;
    Stats lat1, lat10, spread10;
    double tput1 = 0, tput10 = 0;
    bool ok = false;
    bool oneClientOnly = false;
};

// One command from clients[0], its reply awaited at every client, each by a thread of its
// own blocked in recv, so that the arrival times are the clients' and not a polling loop's.
bool exchange(std::vector<Client>& clients, int unit, double& rtt, double& spread) {
    std::vector<double> got(clients.size(), -1);
    const auto t0 = Clock::now();
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < clients.size(); ++i)
        readers.emplace_back([&, i] {
            Client& c = clients[i];
            while (msSince(t0) < 2000 && got[i] < 0 && !g_interrupted) {
                pollfd p{c.fd, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0)
                    continue;
                const auto at = Clock::now();
                for (int u : c.readReplies())
                    if (u == unit)
                        got[i] = std::chrono::duration<double, std::milli>(at - t0).count();
            }
        });
    clients[0].send(checkHardware(unit));
    for (auto& t : readers)
        t.join();
    for (double g : got)
        if (g < 0)
            return false;
    rtt = got[0];
    spread = *std::max_element(got.begin(), got.end()) - *std::min_element(got.begin(), got.end());
    return true;
}

// Each commanding client keeps one command out to its own unit for `seconds`.
double throughput(std::vector<Client>& clients, std::size_t commanders, double seconds) {
    std::vector<Clock::time_point> sentAt(commanders, Clock::now());
    for (std::size_t i = 0; i < commanders; ++i)
        clients[i].send(checkHardware(static_cast<int>(i) + 1));
    int done = 0;
    const auto t0 = Clock::now();
    while (msSince(t0) < seconds * 1000 && !g_interrupted) {
        std::vector<pollfd> p;
        for (std::size_t i = 0; i < clients.size(); ++i)
            p.push_back({clients[i].fd, POLLIN, 0});
        ::poll(p.data(), p.size(), 20);
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (!(p[i].revents & POLLIN))
                continue;
            for (int u : clients[i].readReplies())
                if (i < commanders && u == static_cast<int>(i) + 1) {
                    ++done;
                    clients[i].send(checkHardware(u));
                    sentAt[i] = Clock::now();
                }
        }
        // A lost exchange is retried after 2 s.
        for (std::size_t i = 0; i < commanders; ++i)
            if (msSince(sentAt[i]) > 2000) {
                clients[i].send(checkHardware(static_cast<int>(i) + 1));
                sentAt[i] = Clock::now();
            }
    }
    const double rate = done / (msSince(t0) / 1000.0);
    for (auto& c : clients)
        c.testDrainFor(300);
    return rate;
}

// maxClients 1: the peer relays one connection only; the ten-client figures stay empty.
Result measure(const std::string& peer, int port, int rounds, double seconds,
               std::size_t maxClients = 10) {
    Result r;
    r.peer = peer;
    std::vector<Client> clients(10);
    if (!clients[0].connectTo(port))
        return r;
    std::vector<Client> one;
    one.swap(clients);
    one.resize(1);
    clients.clear();
    // One client.
    std::vector<double> lat;
    int lost = 0;
    for (int i = 0; i < rounds && !g_interrupted; ++i) {
        double rtt = 0, spread = 0;
        if (exchange(one, 1, rtt, spread))
            lat.push_back(rtt);
        else
            ++lost;
        one[0].testDrainFor(20);
    }
    r.lat1 = stats(lat, lost);
    r.tput1 = throughput(one, 1, seconds);
    if (maxClients < 10) {
        r.ok = !g_interrupted;
        r.oneClientOnly = true;
        return r;
    }
    // Ten clients.
    clients.resize(10);
    clients[0].fd = one[0].fd;
    one[0].fd = -1;
    for (std::size_t i = 1; i < clients.size(); ++i)
        if (!clients[i].connectTo(port))
            return r;
    for (auto& c : clients)
        c.testDrainFor(30);
    lat.clear();
    std::vector<double> spreads;
    lost = 0;
    for (int i = 0; i < rounds && !g_interrupted; ++i) {
        double rtt = 0, spread = 0;
        if (exchange(clients, 1, rtt, spread)) {
            lat.push_back(rtt);
            spreads.push_back(spread);
        } else {
            ++lost;
        }
        clients[0].testDrainFor(20);
    }
    r.lat10 = stats(lat, lost);
    r.spread10 = stats(spreads, 0);
    r.tput10 = throughput(clients, clients.size(), seconds);
    r.ok = !g_interrupted;
    return r;
}

bool waitListening(int port, double ms) {
    const auto t = Clock::now();
    while (msSince(t) < ms && !g_interrupted) {
        Client c;
        if (c.connectTo(port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void print(const Result& r) {
    if (r.oneClientOnly) {
        std::printf("%-34s %8.1f %8.1f %10s %8s %10s %9.2f %9s\n", r.peer.c_str(), r.lat1.median,
                    r.lat1.p90, "-", "-", "-", r.tput1, "-");
        return;
    }
    std::printf("%-34s %8.1f %8.1f %10.1f %8.1f %10.2f %9.2f %9.2f\n", r.peer.c_str(),
                r.lat1.median, r.lat1.p90, r.lat10.median, r.lat10.p90, r.spread10.median, r.tput1,
                r.tput10);
}

} // namespace

int main(int argc, char** argv) {
    platform::CommandLine cmd("server_relay_bench",
                              "Relay latency and throughput of AzimarkServer against plain relays "
                              "(ser2net, socat) on one simulated 2400-baud line.");
    cmd.addValueOption({"rounds"}, "N", "Exchanges per latency figure.", "100");
    cmd.addValueOption({"seconds"}, "S", "Seconds per throughput figure.", "6");
    cmd.addFlag({"no-peers"}, "Measure AzimarkServer only.");
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    const auto roundsValue = cmd.intValue("rounds", 1, 1000000);
    const auto secondsValue = cmd.doubleValue("seconds", 0.1, 3600);
    if (!roundsValue || !secondsValue)
        return 2;
    const int rounds = static_cast<int>(*roundsValue);
    const double seconds = *secondsValue;
    const bool withPeers = !cmd.isSet("no-peers");
    const std::string ser2net = "/usr/sbin/ser2net";
    const std::string socat = "/usr/bin/socat";
    const bool haveSer2net = withPeers && ::access(ser2net.c_str(), X_OK) == 0;
    const bool haveSocat = withPeers && ::access(socat.c_str(), X_OK) == 0;
    if (withPeers && !haveSer2net)
        std::fprintf(stderr, "ser2net not found at %s: measured without it\n", ser2net.c_str());
    if (withPeers && !haveSocat)
        std::fprintf(stderr, "socat not found at %s: measured without it\n", socat.c_str());
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);

    char tmpl[] = "/tmp/relaybench.XXXXXX";
    const std::string work = ::mkdtemp(tmpl);

    sim::Scenario s;
    sim::TransmitterSpec t;
    t.position = {0.05, 0.15};
    s.transmitters = {t};
    sim::LineSpec line;
    line.name = "bench";
    line.baud = 2400;
    for (int a = 1; a <= 10; ++a) {
        sim::UnitSpec u;
        u.name = "U" + std::to_string(a);
        u.address = a;
        u.firmware = "4.23";
        u.model = "H4700B";
        u.turnaroundMs = 15;
        u.noiseDeg = 0;
        u.ascii = false;
        line.units.push_back(u);
    }
    s.lines = {line};
    sim::SimulatorOptions o;
    o.linkDir = work;
    sim::Simulator simulator(s, o);
    std::string err;
    if (!simulator.start(&err)) {
        std::fprintf(stderr, "simulator: %s\n", err.c_str());
        return 1;
    }
    const std::string device = simulator.line("bench")->path();

    std::vector<Result> results;

    // AzimarkServer, serving unit 1 with the receiver disabled.
    {
        const int port = freePort();
        const std::string home = work + "/home";
        ::mkdir(home.c_str(), 0700);
        std::ofstream(home + "/AzimarkServer.ini")
            << "[COM]\r\nPORT=0\r\n[IP]\r\nPORT=" << port
            << "\r\nMAX=10\r\nRUNS=1\r\n[RX]\r\nADDR=0\r\n[DF]\r\nADDR=0\r\n";
        const pid_t pid = spawn({programDir() + "/AzimarkServer", "--home", home},
                                {"DFSUITE_PORTS=COM1=" + device, "QT_QPA_PLATFORM=offscreen"});
        if (pid > 0 && waitListening(port, 15000)) {
            // Let the start-up finish, then switch the unit's automatic output off again so
            // that the line carries only the benchmark's exchanges.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            Client c;
            c.connectTo(port);
            c.send({0xFE, 0xFE, 0x01, 0xE0, 0x0F, 0xFD});
            c.testDrainFor(300);
            c.send({0xFE, 0xFE, 0x01, 0xE0, 0x03, 0xD5, 0xFD});
            c.testDrainFor(500);
            ::close(c.fd);
            c.fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            results.push_back(measure("AzimarkServer", port, rounds, seconds));
        } else {
            std::fprintf(stderr, "AzimarkServer did not start\n");
        }
        stopProcess(pid);
    }
    // ser2net on the same line: as installed (default character delay), the delay off, and the
    // delay off with TCP_NODELAY on its socket as a latency-minded user would set it.
    struct Ser2netVariant {
        const char* name;
        const char* accepter;
        bool chardelay;
    };
    const Ser2netVariant variants[] = {
        {"ser2net (default)", "tcp", true},
        {"ser2net (chardelay off)", "tcp", false},
        {"ser2net (chardelay off, nodelay)", "tcp(nodelay)", false},
    };
    for (const Ser2netVariant& v : variants) {
        if (!haveSer2net || g_interrupted)
            break;
        const int port = freePort();
        const std::string conf = work + "/ser2net.yaml";
        std::ofstream(conf) << "connection: &bench\n  accepter: " << v.accepter << ",127.0.0.1,"
                            << port << "\n  connector: serialdev," << device << ",2400n81,local\n"
                            << "  options:\n    max-connections: 10\n"
                            << (v.chardelay ? "" : "    chardelay: false\n");
        const pid_t pid = spawn({ser2net, "-n", "-c", conf}, {});
        if (pid > 0 && waitListening(port, 10000)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            results.push_back(measure(v.name, port, rounds, seconds));
        } else {
            std::fprintf(stderr, "%s did not start\n", v.name);
        }
        stopProcess(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // socat with TCP_NODELAY: one connection at a time, so one client only.
    if (haveSocat && !g_interrupted) {
        const int port = freePort();
        const pid_t pid = spawn(
            {socat, "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,nodelay",
             "FILE:" + device + ",raw,echo=0,b2400"},
            {});
        // socat serves the first connection it accepts: no probe connection first.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (pid > 0)
            results.push_back(measure("socat (nodelay)", port, rounds, seconds, 1));
        stopProcess(pid);
    }
    simulator.stop();

    const double ideal = 18 * 10 * 1000.0 / 2400 + 15;
    std::printf("\nRelay over a simulated 2400-baud line, %d exchanges per latency figure, "
                "%.0f s per throughput figure.\n",
                rounds, seconds);
    std::printf("Wire-limited ideal of one exchange: %.1f ms\n\n", ideal);
    std::printf("Wire-limited back-to-back rate of one client: %.2f commands/s\n\n", 1000 / ideal);
    std::printf("%-34s %8s %8s %10s %8s %10s %9s %9s\n", "peer", "lat1 med", "lat1 p90",
                "lat10 med", "lat10p90", "spread ms", "cmd/s 1", "cmd/s 10");
    for (const auto& r : results) {
        if (r.ok)
            print(r);
        else
            std::printf("%-34s failed\n", r.peer.c_str());
        if (r.lat1.lost + r.lat10.lost > 0)
            std::printf("%-34s lost exchanges: %d (1 client), %d (10 clients)\n", "", r.lat1.lost,
                        r.lat10.lost);
    }
    if (!results.empty() && results[0].ok && results[0].peer == "AzimarkServer") {
        const Result& a = results[0];
        for (std::size_t i = 1; i < results.size(); ++i)
            if (results[i].ok)
                std::printf("AzimarkServer / %s: median latency 1 client %.3f, back-to-back "
                            "rate %.3f\n",
                            results[i].peer.c_str(), a.lat1.median / results[i].lat1.median,
                            a.tput1 / results[i].tput1);
        std::printf("AzimarkServer back to back: %.2f commands/s, %.3f of the wire-limited rate\n",
                    a.tput1, a.tput1 * ideal / 1000);
        std::printf("AzimarkServer fan-out to 10 clients: %.2f ms median spread per chunk, "
                    "%.2f ms added median latency (target < 1 ms per chunk)\n",
                    a.spread10.median, a.lat10.median - a.lat1.median);
        std::printf("AzimarkServer overhead over the wire ideal, 1 client: %.1f ms\n",
                    a.lat1.median - ideal);
    }
    if (g_interrupted)
        std::printf("interrupted: the figures above are partial\n");
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    return g_interrupted ? 130 : 0;
}
