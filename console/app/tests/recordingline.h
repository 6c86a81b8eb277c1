#pragma once
// The window's end-to-end tests: the device simulator serving a scenario whose serial line is
// named "main", with every command frame the console wrote to that line recorded, and a
// site server on loopback that never answers.
#include "sim/simulator.h"

#include "dfproto/framers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <arpa/inet.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace consoletest {

// A DF unit of the tests' network: its address and position.
struct Unit {
    int address;
    double lat, lon;
};

// The serial line "main" at 2400 baud with a binary DF unit "Unit<address>" for each unit,
// bearing noise `noiseDeg` and a 5 ms turnaround.
inline sim::LineSpec UnitLine(const std::vector<Unit>& units, double noiseDeg) {
    sim::LineSpec l;
    l.name = "main";
    l.baud = 2400;
    for (const Unit& u : units) {
        sim::UnitSpec spec;
        spec.name = "Unit" + std::to_string(u.address);
        spec.address = u.address;
        spec.position = {u.lat, u.lon};
        spec.noiseDeg = noiseDeg;
        spec.turnaroundMs = 5;
        spec.ascii = false;
        l.units.push_back(spec);
    }
    return l;
}

class RecordingLine {
public:
    explicit RecordingLine(sim::Scenario scenario) {
        sim::SimulatorOptions o;
        o.linkDir = links_.path().toStdString();
        o.verbose = true;
        o.log = [this](const std::string& text) { record(text); };
        sim_ = std::make_unique<sim::Simulator>(std::move(scenario), std::move(o));
        std::string err;
        started_ = sim_->start(&err);
        EXPECT_TRUE(started_) << err;
    }
    ~RecordingLine() { sim_->stop(); }
    RecordingLine(const RecordingLine&) = delete;
    RecordingLine& operator=(const RecordingLine&) = delete;

    bool ok() const { return started_; }
    sim::Simulator& sim() { return *sim_; }
    std::string path() { return sim_->line("main")->path(); }

    // How often a whole command frame (FE FE to FD) was heard.
    std::size_t heardCount(const dfproto::Bytes& frame) {
        dfproto::Bytes bytes;
        {
            std::lock_guard lock(mutex_);
            bytes = heard_;
        }
        dfproto::DeviceFramer f;
        std::size_t n = 0;
        for (const auto& got : f.feed(bytes))
            n += got == frame ? 1 : 0;
        return n;
    }

protected:
    std::unique_ptr<sim::Simulator> sim_;

private:
    // The simulator's verbose log: "main < FE FE ..." for what the program wrote.
    void record(const std::string& text) {
        const std::string prefix = "main < ";
        if (text.rfind(prefix, 0) != 0)
            return;
        std::istringstream in(text.substr(prefix.size()));
        std::string hex;
        std::lock_guard lock(mutex_);
        while (in >> hex)
            heard_.push_back(static_cast<std::uint8_t>(std::strtoul(hex.c_str(), nullptr, 16)));
    }
    QTemporaryDir links_;
    bool started_ = false;
    std::mutex mutex_;
    dfproto::Bytes heard_;
};

// A site server that accepts connections on loopback and stays quiet.
class QuietServer {
public:
    QuietServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~QuietServer() {
        for (int c : clients_)
            ::close(c);
        ::close(fd_);
    }
    int port() const { return port_; }
    // Accepts every connection waiting.
    void acceptAllWaiting() {
        while (acceptOne()) {
        }
    }
    // Closes every accepted connection.
    void dropAll() {
        for (int c : clients_)
            ::close(c);
        clients_.clear();
    }
    // Accepts a waiting connection; true when one was accepted.
    bool acceptOne() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0)
            return false;
        clients_.push_back(c);
        return true;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> clients_;
};

} // namespace consoletest
