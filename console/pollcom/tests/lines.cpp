#include "lines.h"

#include "dfproto/bearing.h"
#include "dfproto/frame.h"

#include <QElapsedTimer>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace polltest {

SimLine::SimLine(const std::vector<UnitOnLine>& units, int baud) {
    sim::Scenario scenario;
    scenario.seed = 7;
    sim::TransmitterSpec tx;
    tx.position = {47.50, -122.30};
    scenario.transmitters.push_back(tx);
    sim::LineSpec line;
    line.name = "main";
    line.baud = baud;
    for (const auto& u : units) {
        sim::UnitSpec spec;
        spec.name = "Unit" + std::to_string(u.address);
        spec.address = u.address;
        spec.position = {47.80 - 0.01 * u.address, -122.30 + 0.01 * u.address};
        spec.firmware = u.firmware;
        spec.turnaroundMs = u.turnaroundMs;
        spec.ascii = false;
        line.units.push_back(spec);
    }
    scenario.lines.push_back(line);
    sim_ = std::make_unique<sim::Simulator>(std::move(scenario));
    started_ = sim_->start();
}

SimLine::~SimLine() {
    if (sim_)
        sim_->stop();
}

std::string SimLine::path() {
    return sim_->line("main")->path();
}

RawLine::RawLine() {
    char name[128] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        master_ = slave_ = -1;
        return;
    }
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    path_ = name;
}

RawLine::~RawLine() {
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

void RawLine::write(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
    }
}

std::vector<std::uint8_t> RawLine::readAll(std::size_t atLeast, int ms) {
    std::vector<std::uint8_t> out;
    QElapsedTimer t;
    t.start();
    for (;;) {
        std::uint8_t buf[256];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            out.insert(out.end(), buf, buf + n);
            continue;
        }
        if (out.size() >= atLeast || t.elapsed() >= ms)
            return out;
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, 5);
    }
}

std::vector<std::uint8_t> Reply(std::uint8_t from, std::vector<std::uint8_t> payload) {
    return dfproto::BuildReplyFrame(from, payload);
}

std::vector<std::uint8_t> BearingReply(std::uint8_t from, int bearing, int signal) {
    const auto b = dfproto::EncodeBearing(bearing, signal);
    return Reply(from, {(*b)[0], (*b)[1]});
}

} // namespace polltest
