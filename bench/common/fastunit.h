#pragma once
// A DF unit on a pseudo-terminal that answers every poll at once (the benchmarks' fastest
// possible unit), and the clock its reply times are kept in.
#include "dfproto/bearing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace benchutil {

inline std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One DF unit at address 1 played on a pseudo-terminal: every poll is answered at once with
// the next bearing (0, 1, 2, ...), and the time each reply's write ended is kept by bearing.
class FastUnit {
public:
    FastUnit() {
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            return;
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        path_ = name;
        thread_ = std::thread([this] { Serve(); });
    }
    ~FastUnit() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(master_);
        ::close(slave_);
    }
    const std::string& path() const { return path_; }
    // Polls answered so far.
    long answered() const { return answered_.load(); }
    std::int64_t writtenAt(int bearing) {
        std::lock_guard lock(mutex_);
        return written_[static_cast<std::size_t>(bearing % 360)];
    }

private:
    void Serve() {
        std::vector<std::uint8_t> in;
        int next = 0;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            std::uint8_t buf[256];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                continue;
            in.insert(in.end(), buf, buf + n);
            // Answer each whole poll: FE FE 01 E0 00 FD.
            for (;;) {
                const std::uint8_t poll6[] = {0xFE, 0xFE, 0x01, 0xE0, 0x00, 0xFD};
                auto it = std::search(in.begin(), in.end(), poll6, poll6 + 6);
                if (it == in.end())
                    break;
                in.erase(in.begin(), it + 6);
                const int bearing = next++ % 360;
                const auto b = dfproto::EncodeBearing(bearing, 5);
                const std::uint8_t reply[] = {0xFE, 0xFE, 0xE0, 0x01, (*b)[0], (*b)[1], 0xFD};
                if (::write(master_, reply, sizeof reply) != sizeof reply)
                    continue;
                std::lock_guard lock(mutex_);
                written_[static_cast<std::size_t>(bearing)] = nowNs();
                ++answered_;
            }
            if (in.size() > 64)
                in.erase(in.begin(), in.end() - 6);
        }
    }
    int master_ = -1, slave_ = -1;
    std::string path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<long> answered_{0};
    std::mutex mutex_;
    std::int64_t written_[360] = {};
};

} // namespace benchutil
