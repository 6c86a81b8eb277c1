#include "fakereceiver.h"

#include "dfproto/bcd.h"
#include "dfproto/frame.h"
#include "dfproto/framers.h"
#include "dfproto/icom.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace memtest {

FakeReceiver::FakeReceiver(Script script, std::uint8_t address)
    : script_(std::move(script)), address_(address) {
    int slave = -1;
    char name[256] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
        master_ = -1;
        return;
    }
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    close(slave);
    path_ = name;
    thread_ = std::thread([this] { run(); });
}

FakeReceiver::~FakeReceiver() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (master_ >= 0)
        close(master_);
}

void FakeReceiver::vanish() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (master_ >= 0)
        close(master_);
    master_ = -1;
}

std::vector<int> FakeReceiver::reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

void FakeReceiver::run() {
    dfproto::DeviceFramer framer;
    std::uint8_t buf[256];
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 5) <= 0 || !(p.revents & POLLIN))
            continue;
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0)
            continue;
        for (const auto& frame : framer.feed(buf, static_cast<std::size_t>(n))) {
            if (frame.size() == 8 && frame[2] == address_ && frame[4] == 0x1A && frame[5] == 0x03) {
                // FE FE to from 1A 03 bb FD: the bank name.
                dfproto::civ::BankName name;
                name.bank = dfproto::FromBcd(frame[6]).value_or(0);
                name.name = "TEST";
                ++nameReads_;
                const Bytes answer =
                    dfproto::BuildReplyFrame(address_, dfproto::civ::BankNameAnswer(name));
                [[maybe_unused]] auto w = write(master_, answer.data(), answer.size());
                continue;
            }
            // FE FE to from 1A 01 bb cc cc FD
            if (frame.size() != 10 || frame[2] != address_ || frame[4] != 0x1A || frame[5] != 0x01)
                continue;
            const int bank = dfproto::FromBcd(frame[6]).value_or(-1);
            const int channel = dfproto::DecodeBankChannel(frame[7], frame[8]).value_or(-1);
            {
                std::lock_guard lock(mutex_);
                reads_.push_back(channel);
            }
            if (auto answer = script_(bank, channel)) [[maybe_unused]]
                auto w = write(master_, answer->data(), answer->size());
        }
    }
}

Bytes FakeReceiver::Channel(std::uint8_t address, int bank, int channel, std::uint64_t hz) {
    dfproto::civ::BankChannel c;
    c.bank = bank;
    c.channel = channel;
    c.hz = hz;
    c.extra = {0x05, 0x01};
    return dfproto::BuildReplyFrame(address, dfproto::civ::BankChannelAnswer(c));
}

Bytes FakeReceiver::Blank(std::uint8_t address, int bank, int channel) {
    dfproto::civ::BankChannel c;
    c.bank = bank;
    c.channel = channel;
    return dfproto::BuildReplyFrame(address, dfproto::civ::BankChannelAnswer(c));
}

Bytes FakeReceiver::Refused(std::uint8_t address) {
    return dfproto::BuildReplyFrame(address, Bytes{0xFA});
}

} // namespace memtest
