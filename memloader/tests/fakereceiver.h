#pragma once
// A receiver played by the test on a bare pseudo-terminal, for answers the simulator's
// receivers never give in that order (an FA in the middle of a bank, garbage, silence, a
// device that vanishes) and for a full bank read without the line's pace. The program opens
// the slave path; a thread answers each bank-channel read at once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace memtest {

using Bytes = std::vector<std::uint8_t>;

class FakeReceiver {
public:
    // What to send for the read of a channel; nothing: stay silent. Runs on the thread.
    using Script = std::function<std::optional<Bytes>(int bank, int channel)>;

    explicit FakeReceiver(Script script, std::uint8_t address = 0x4A);
    ~FakeReceiver();
    bool ok() const { return master_ >= 0; }
    const std::string& path() const { return path_; }
    // Channels asked for so far, in order.
    std::vector<int> reads() const;
    // Bank names asked for so far.
    int nameReads() const { return nameReads_.load(); }
    // Closes the master side: the device vanishes for the program.
    void vanish();

    // The receiver's answer with a frequency / blank / FA, addressed to the PC.
    static Bytes Channel(std::uint8_t address, int bank, int channel, std::uint64_t hz);
    static Bytes Blank(std::uint8_t address, int bank, int channel);
    static Bytes Refused(std::uint8_t address);

private:
    void run();
    Script script_;
    std::uint8_t address_;
    int master_ = -1;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<int> nameReads_{0};
    mutable std::mutex mutex_;
    std::vector<int> reads_;
    std::thread thread_;
};

} // namespace memtest
