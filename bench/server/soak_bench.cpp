// Soak benchmark of the site server: many clients commanding for a long time while others
// send garbage, leave half frames behind and reconnect in storms. AzimarkServer runs as its
// own process on a simulated line with one DF unit per client.
//
//   server_soak_bench [--clients N] [--commands N] [--baud B] [--storm-every N]
//
// Each client commands its own unit ("Check Hardware", 7 bytes out, the 11-byte model reply
// back) with one command out at a time. Mixed in: about one command in eight is preceded by
// a burst of random bytes or a half frame in a send of its own; about one in a thousand
// leaves a half frame hanging past the server's time limit; every 500 commands a client
// drops its connection (half of them with a reset) and connects again; every --storm-every
// commands in all, 40 extra connections open at once (beyond the connection limit, so most
// are refused), some send garbage, and all go again.
//
// Reported: replies lost to well-formed commands (none allowed), commands seen on the line
// that no client sent whole (interleaved or merged commands; none allowed), bytes the line
// took outside whole commands (none allowed), reply latency, and the server's resident
// memory and open descriptors over the run (flat is the target).
//
// The line runs at --baud (default 115200) and its units hear the server whatever speed the
// server sets (the server always sets 2400): the soak is about the server, and at 2400 baud
// the default run would take hours of wire time. At this speed an exchange is about 2 ms of
// wire plus the unit's 2 ms turnaround plus the server's 10 ms pause after each command.
#include "dfproto/framers.h"
#include "platform/commandline.h"
#include "serverbench.h"
#include "sim/simulator.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Bytes = dfproto::Bytes;
using serverbench::Clock;
using serverbench::connectTo;
using serverbench::freePort;
using serverbench::msSince;
using serverbench::programDir;

std::atomic<bool> gStop{false};
void onSignal(int) {
    gStop = true;
}

Bytes checkHardware(int unit) {
    return {0xFE, 0xFE, static_cast<std::uint8_t>(unit), 0xE0, 0x03, 0xD6, 0xFD};
}

void closeFd(int fd, bool reset) {
    if (reset) {
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    ::close(fd);
}

// Random bytes that never finish a command: no controller address E0 and no '$'.
Bytes garbage(std::mt19937& rng) {
    Bytes g(1 + rng() % 40);
    for (auto& b : g) {
        b = static_cast<std::uint8_t>(rng());
        if (b == 0xE0 || b == '$')
            b = 0x55;
    }
    return g;
}

struct Client {
    int unit = 0;
    int fd = -1;
    dfproto::ServerFramer framer;
    bool waiting = false;
    Clock::time_point sentAt;
    Clock::time_point holdUntil; // a half frame left hanging: nothing more until then
    int done = 0;
    bool closed = false;

    bool send(const Bytes& b) const {
        return ::send(fd, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size());
    }
    // True when its own reply came; `closed` when the server ended the connection.
    bool read() {
        bool got = false;
        std::uint8_t buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                closed = true;
                break;
            }
            if (n < 0)
                break;
            framer.feed(buf, static_cast<std::size_t>(n), [&](const Bytes& f) {
                if (f.size() == 7 && f[0] == unit && f[1] == 'H')
                    got = true;
            });
        }
        return got;
    }
};

struct Sample {
    double atPercent;
    long rssKb;
    int fds;
};

long residentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

int openFds(pid_t pid) {
    int n = 0;
    if (DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.' ? 1 : 0;
        closedir(d);
    }
    return n;
}

} // namespace

int main(int argc, char** argv) {
    platform::CommandLine cmd("server_soak_bench",
                              "Soak of AzimarkServer: clients commanding beside garbage, half "
                              "frames and reconnect storms.");
    cmd.addValueOption({"clients"}, "N", "Commanding clients, one unit each.", "10");
    cmd.addValueOption({"commands"}, "N", "Commands per client.", "10000");
    cmd.addValueOption({"baud"}, "B", "Speed of the simulated line.", "115200");
    cmd.addValueOption({"storm-every"}, "N", "A reconnect storm after this many commands in all.",
                       "2000");
    if (auto code = cmd.parse(argc, argv))
        return *code;
    const auto clientsN = cmd.intValue("clients", 1, 10);
    const auto commandsN = cmd.intValue("commands", 1, 10'000'000);
    const auto baud = cmd.intValue("baud", 2400, 921600);
    const auto stormEvery = cmd.intValue("storm-every", 1, 1'000'000'000);
    if (!clientsN || !commandsN || !baud || !stormEvery)
        return 2;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    char tmpl[] = "/tmp/server_soak-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        std::perror("server_soak_bench: mkdtemp");
        return 1;
    }
    const std::string work = tmpl;

    // The line: one unit per client, fast turnaround, no receivers (the server then sends
    // only its start-up commands and the clients' commands).
    std::set<Bytes> wellFormed;
    sim::Scenario scenario;
    sim::TransmitterSpec tx;
    tx.name = "TX";
    tx.position = {0.05, 0.15};
    tx.frequencyMHz = 145.5;
    scenario.transmitters = {tx};
    sim::LineSpec line;
    line.name = "server";
    line.baud = static_cast<int>(*baud);
    line.strictSettings = false;
    for (int u = 1; u <= *clientsN; ++u) {
        sim::UnitSpec s;
        s.name = "U" + std::to_string(u);
        s.address = u;
        s.firmware = "4.23";
        s.noiseDeg = 0;
        s.turnaroundMs = 2;
        s.receiver.kind = sim::ReceiverSpec::Kind::None;
        line.units.push_back(s);
        wellFormed.insert(checkHardware(u));
    }
    // The server's own start-up commands to unit 1, and the client's "automatic output off".
    for (const Bytes& b :
         {Bytes{0xFE, 0xFE, 1, 0xE0, 0x0F, 0xFD}, Bytes{0xFE, 0xFE, 1, 0xE0, 0x03, 0xD7, 0xFD},
          Bytes{0xFE, 0xFE, 1, 0xE0, 0x03, 0xD4, 0xFD},
          Bytes{0xFE, 0xFE, 1, 0xE0, 0x03, 0xD5, 0xFD}})
        wellFormed.insert(b);
    scenario.lines = {line};
    std::mutex heardMutex;
    std::uint64_t heardBytes = 0, alien = 0, heardCommands = 0;
    sim::SimulatorOptions options;
    options.linkDir = work + "/lines";
    options.verbose = true;
    options.log = [&](const std::string& text) {
        const std::string prefix = "server < ";
        if (text.rfind(prefix, 0) != 0)
            return;
        Bytes frame;
        std::istringstream in(text.substr(prefix.size()));
        std::string hex;
        while (in >> hex)
            frame.push_back(static_cast<std::uint8_t>(std::strtoul(hex.c_str(), nullptr, 16)));
        std::lock_guard lock(heardMutex);
        heardBytes += frame.size();
        ++heardCommands;
        if (!wellFormed.count(frame)) {
            ++alien;
            if (alien <= 5)
                std::fprintf(stderr, "server_soak_bench: on the line, not sent whole: %s\n",
                             text.c_str() + prefix.size());
        }
    };
    sim::Simulator simulator(std::move(scenario), std::move(options));
    std::string err;
    if (!simulator.start(&err)) {
        std::fprintf(stderr, "server_soak_bench: simulator: %s\n", err.c_str());
        std::filesystem::remove_all(work);
        return 1;
    }
    sim::Line& simLine = *simulator.line("server");

    // The server: COM1 on the line, unit 1, no receiver, twelve slots (two spare for storms).
    const int port = freePort();
    const std::string home = work + "/home";
    std::filesystem::create_directories(home);
    std::ofstream(home + "/AzimarkServer.ini")
        << "[COM]\r\nPORT=0\r\n[IP]\r\nPORT=" << port
        << "\r\nMAX=12\r\nRUNS=1\r\n[RX]\r\nADDR=0\r\n[DF]\r\nADDR=0\r\n";
    const std::string exe = programDir() + "/AzimarkServer";
    const std::string portsEnv = "DFSUITE_PORTS=COM1=" + simLine.path();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(portsEnv);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string homeArg = home;
    std::vector<char*> args{const_cast<char*>(exe.c_str()), const_cast<char*>("--home"),
                            homeArg.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, (work + "/stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, args.data(), envp.data()) != 0) {
        std::fprintf(stderr, "server_soak_bench: cannot start %s\n", exe.c_str());
        simulator.stop();
        std::filesystem::remove_all(work);
        return 1;
    }
    posix_spawn_file_actions_destroy(&fa);
    auto finish = [&](int code) {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        simulator.stop();
        std::filesystem::remove_all(work);
        return code;
    };

    // Ready once it says it serves.
    const auto t0 = Clock::now();
    for (;;) {
        std::ifstream out(work + "/stdout");
        std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
        if (text.find("serving") != std::string::npos)
            break;
        if (msSince(t0) > 15000 || gStop) {
            std::fprintf(stderr, "server_soak_bench: the server did not start serving\n");
            return finish(1);
        }
        ::usleep(50'000);
    }
    {
        // Unit 1's automatic bearings off, so the line carries only the clients' traffic.
        const int fd = connectTo(port);
        Bytes off{0xFE, 0xFE, 1, 0xE0, 0x03, 0xD5, 0xFD};
        [[maybe_unused]] auto n = ::send(fd, off.data(), off.size(), MSG_NOSIGNAL);
        ::usleep(300'000);
        ::close(fd);
        ::usleep(100'000);
    }
    std::uint64_t lineBytesBefore = 0;
    {
        std::lock_guard lock(heardMutex);
        lineBytesBefore = simLine.bytesRead() - heardBytes;
    }

    std::mt19937 rng(20261224);
    std::vector<Client> clients(static_cast<std::size_t>(*clientsN));
    for (std::size_t i = 0; i < clients.size(); ++i) {
        clients[i].unit = static_cast<int>(i) + 1;
        clients[i].fd = connectTo(port);
    }
    const long total = *clientsN * *commandsN;
    long doneAll = 0, lost = 0, reconnects = 0, garbageSends = 0, storms = 0, hangingHalves = 0;
    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(total));
    std::vector<Sample> samples;
    double nextSample = 0;
    const auto start = Clock::now();
    std::vector<int> storm;
    Clock::time_point stormAt;
    long nextStorm = *stormEvery;

    while (doneAll < total && !gStop) {
        for (auto& c : clients) {
            if (c.done >= *commandsN)
                continue;
            if (c.fd < 0 || c.closed) {
                // Refused (a storm held the spare slots) or dropped: connect again, and send
                // the command again if it was out.
                if (c.fd >= 0)
                    ::close(c.fd);
                c.fd = connectTo(port);
                c.closed = false;
                c.framer.reset();
                c.waiting = false;
                ++reconnects;
                continue;
            }
            if (!c.waiting && Clock::now() >= c.holdUntil) {
                const unsigned r = rng() % 1000;
                if (r < 60) {
                    c.send(garbage(rng));
                    ++garbageSends;
                } else if (r < 125) {
                    // A half frame; the next command's start breaks it off.
                    c.send({0xFE, 0xFE, static_cast<std::uint8_t>(c.unit), 0xE0, 0x03});
                    ++garbageSends;
                } else if (r == 999) {
                    // A half frame left past the time limit (the client says nothing more
                    // meanwhile; the others go on).
                    c.send({0xFE, 0xFE, static_cast<std::uint8_t>(c.unit), 0xE0});
                    c.holdUntil = Clock::now() + std::chrono::milliseconds(1100);
                    ++hangingHalves;
                    continue;
                }
                if (!c.send(checkHardware(c.unit))) {
                    c.closed = true;
                    continue;
                }
                c.waiting = true;
                c.sentAt = Clock::now();
            }
        }
        std::vector<pollfd> p;
        for (auto& c : clients)
            p.push_back({c.fd, POLLIN, 0});
        ::poll(p.data(), p.size(), 20);
        for (std::size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            if (c.fd < 0 || c.done >= *commandsN)
                continue;
            const bool got = (p[i].revents & (POLLIN | POLLHUP | POLLERR)) && c.read();
            if (got && c.waiting) {
                latencies.push_back(msSince(c.sentAt));
                c.waiting = false;
                ++c.done;
                ++doneAll;
                if (c.done % 500 == 0) {
                    closeFd(c.fd, c.done % 1000 == 0);
                    c.fd = -1;
                }
            } else if (c.waiting && !c.closed && msSince(c.sentAt) > 3000) {
                ++lost; // a well-formed command on an open connection went unanswered
                c.waiting = false;
            }
        }
        // Storms: extra connections all at once, held briefly, then gone.
        if (storm.empty() && doneAll >= nextStorm) {
            nextStorm += *stormEvery;
            // Without waiting for the connections to complete: the listen backlog overflows
            // and the system retries some of them, which must not stall the commanding
            // clients here.
            for (int k = 0; k < 40; ++k) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(static_cast<std::uint16_t>(port));
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                [[maybe_unused]] const int r =
                    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
                storm.push_back(fd);
            }
            stormAt = Clock::now();
            ++storms;
        }
        if (!storm.empty() && msSince(stormAt) > 200) {
            for (std::size_t k = 0; k < storm.size(); ++k) {
                if (k % 3 == 0) {
                    const Bytes g = garbage(rng);
                    [[maybe_unused]] auto n = ::send(storm[k], g.data(), g.size(), MSG_NOSIGNAL);
                }
                closeFd(storm[k], k % 2 == 0);
            }
            storm.clear();
        }
        const double percent = 100.0 * static_cast<double>(doneAll) / static_cast<double>(total);
        if (percent >= nextSample) {
            samples.push_back({percent, residentKb(pid), openFds(pid)});
            nextSample += 10;
        }
    }
    const double seconds = msSince(start) / 1000.0;
    for (int fd : storm)
        ::close(fd);
    for (auto& c : clients)
        if (c.fd >= 0)
            ::close(c.fd);
    ::usleep(500'000);
    samples.push_back({100.0, residentKb(pid), openFds(pid)});

    std::uint64_t outside = 0;
    {
        std::lock_guard lock(heardMutex);
        outside = simLine.bytesRead() - heardBytes - lineBytesBefore;
    }
    std::sort(latencies.begin(), latencies.end());
    auto pct = [&](double q) {
        return latencies.empty()
                   ? 0.0
                   : latencies[std::min(latencies.size() - 1,
                                        static_cast<std::size_t>(q * latencies.size()))];
    };
    std::printf("server_soak_bench: %d clients x %lld commands at %lld baud, %.0f s%s\n",
                static_cast<int>(*clientsN), static_cast<long long>(*commandsN),
                static_cast<long long>(*baud), seconds, gStop ? " (interrupted)" : "");
    std::printf("  answered commands        %ld of %ld (%.0f per second)\n", doneAll, total,
                doneAll / seconds);
    std::printf("  lost replies             %ld\n", lost);
    {
        std::lock_guard lock(heardMutex);
        std::printf("  commands on the line     %llu, not sent whole by a client: %llu\n",
                    static_cast<unsigned long long>(heardCommands),
                    static_cast<unsigned long long>(alien));
    }
    std::printf("  line bytes outside whole commands  %llu\n",
                static_cast<unsigned long long>(outside));
    std::printf("  garbage / half-frame sends %ld, half frames left to time out %ld\n",
                garbageSends, hangingHalves);
    std::printf("  reconnects %ld (planned and after refusals), storms %ld (40 connections each)\n",
                reconnects, storms);
    std::printf("  reply latency ms: median %.1f, p99 %.1f, max %.1f\n", pct(0.5), pct(0.99),
                latencies.empty() ? 0.0 : latencies.back());
    std::printf("  server memory and descriptors over the run:\n");
    for (const auto& s : samples)
        std::printf("    %5.1f%%  RSS %6ld kB  fds %d\n", s.atPercent, s.rssKb, s.fds);
    const bool ok = lost == 0 && alien == 0 && outside == 0;
    return finish(ok ? 0 : 1);
}
