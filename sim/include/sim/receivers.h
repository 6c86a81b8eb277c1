#pragma once
// Receivers on port 2 of a DF unit: ICOM (IC-R8500, IC-R7000) speaking CI-V at their own
// address, and AOR (AR5000, AR8600) speaking text at the DF address + 0x20.
#include "sim/scenario.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// What the receiver hears, for its S-meter.
struct Hearing {
    bool heard = false;
    double strengthS = 0;
};

struct IcomState {
    std::uint64_t frequencyHz = 0;
    std::uint8_t mode = 0x05;
    std::optional<std::uint8_t> filter;
    int selectedMemory = 1; // 08 cc
    int attenuatorDb = 0;
    int afGain = 80;
    int squelch = 80;
    bool power = true;
    bool afc = false;
    std::map<int, MemoryBank> banks;
    std::map<int, MemoryChannel> memories;
};

class IcomReceiver {
public:
    explicit IcomReceiver(const ReceiverSpec& spec);
    ReceiverSpec::Kind kind() const { return kind_; }
    std::uint8_t address() const { return address_; }
    bool echo() const { return echo_; }
    // The answer payload to a CI-V command payload (FB, FA or data); nullopt for commands a
    // receiver does not answer (none at present: every command gets FB, FA or data).
    std::optional<std::vector<std::uint8_t>> handle(const std::vector<std::uint8_t>& payload,
                                                    const Hearing& hearing);
    // Operating frequency in MHz while the receiver is on, else nothing.
    std::optional<double> listeningMHz() const;
    static int sMeterLevel(const Hearing& h);
    IcomState state;

private:
    std::vector<std::uint8_t> handleR8500(const std::vector<std::uint8_t>& p, const Hearing& h);
    std::vector<std::uint8_t> handleR7000(const std::vector<std::uint8_t>& p);
    std::vector<std::uint8_t> handleCommon(const std::vector<std::uint8_t>& p, bool& handled);
    ReceiverSpec::Kind kind_;
    std::uint8_t address_;
    bool echo_;
};

struct AorState {
    std::uint64_t frequencyHz = 0;
    bool autoMode = false;
};

class AorReceiver {
public:
    explicit AorReceiver(const ReceiverSpec& spec);
    ReceiverSpec::Kind kind() const { return kind_; }
    // The answer text to a command text; nullopt when the receiver stays silent (unknown
    // commands answer "?\r\n" as the receivers do).
    std::optional<std::string> handle(const std::string& text, const Hearing& hearing);
    std::optional<double> listeningMHz() const;
    AorState state;

private:
    ReceiverSpec::Kind kind_;
};

} // namespace sim
