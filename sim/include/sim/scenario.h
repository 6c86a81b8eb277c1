#pragma once
// A scenario: the transmitters, and the serial lines with the DF units, receivers and modems
// on them. Loaded from a JSON file (format in sim/scenarios/README.md) or built in code.
#include "sim/faults.h"
#include "sim/world.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct MemoryChannel {
    double frequencyMHz = 0;
    std::uint8_t mode = 0x05;
    std::uint8_t filter = 0x01;
};

struct MemoryBank {
    std::string name;                      // up to 8 characters
    std::map<int, MemoryChannel> channels; // 0..99; absent channels are blank
};

struct ReceiverSpec {
    enum class Kind { None, IcR8500, IcR7000, Ar5000, Ar8600 };
    Kind kind = Kind::None;
    std::uint8_t civAddress = 0x4A; // ICOM only; AOR answers at DF address + 0x20
    double frequencyMHz = 145.5;
    std::uint8_t mode = 0x05; // CI-V mode byte
    std::uint8_t filter = 0x01;
    bool echo = false; // ICOM: repeat each command frame as a CI-V bus would
    bool power = true;
    double relayMs = 25;                   // extra time the DF unit takes to pass a frame to port 2
    std::map<int, MemoryBank> banks;       // 0..24
    std::map<int, MemoryChannel> memories; // 08 cc channels 1..99 (current memory bank)
};

struct UnitSpec {
    std::string name = "Unit";
    int address = 1;
    GeoPoint position;
    std::string model = "H4700B";
    std::string firmware = "4.23"; // the 'S' reply text (four characters)
    bool binary = true;            // answers binary frames
    bool ascii = true;             // answers "$code\r" commands
    std::string connector = "J1";  // J1: fixed 2400 8N1; J2/J4: follows the unit's serial settings
    double turnaroundMs = 15;
    double noiseDeg = 1.0;              // standard deviation of the bearing noise
    double bearingErrorDeg = 0;         // the unit's calibration error
    std::optional<double> frequencyMHz; // tuned frequency without a receiver (wideband if empty)
    bool autoOutput = false;
    std::optional<int> updateRateCode; // r3 code (4, 5, 10, 15)
    ReceiverSpec receiver;
    std::vector<FaultSpec> faults;
};

struct DialSpec {
    enum class Outcome { Connect, NoCarrier, Busy, NoAnswer, NoDialtone, Error, Silent };
    std::string number;
    Outcome outcome = Outcome::Connect;
    int speed = 2400;            // CONNECT <speed>
    double delayMs = 2000;       // from the dial command to the result
    std::vector<UnitSpec> units; // the site behind the number
};

struct ModemSpec {
    std::string name = "Modem";
    std::vector<DialSpec> numbers;
    DialSpec::Outcome unknownNumber = DialSpec::Outcome::NoAnswer;
    double unknownDelayMs = 3000;
    double latencyMs = 40;     // one way, modem to modem
    double guardMs = 1000;     // escape guard time (S12 = 50)
    double commandDelayMs = 5; // time to answer a command line
    // What a drop of DTR does (&D in the stored profile): 0 nothing, 1 back to command mode
    // keeping the call, 2 hang up (the factory setting), 3 hang up and reset.
    int dtr = 2;
};

struct LineSpec {
    std::string name = "line";
    int baud = 2400;
    int dataBits = 8;
    char parity = 'N'; // N, E, O
    int stopBits = 1;
    bool strictSettings = true; // units do not hear a host that opened the line wrongly
    std::vector<UnitSpec> units;
    std::vector<ModemSpec> modems; // a modem line: the first modem is switched on
    std::vector<FaultSpec> faults;
};

struct Scenario {
    std::uint64_t seed = 1;
    std::vector<TransmitterSpec> transmitters;
    std::vector<LineSpec> lines;

    // Throws std::runtime_error with a readable message.
    static Scenario fromJson(const std::string& json);
    static Scenario load(const std::string& path);
};

bool parseOutcome(const std::string& text, DialSpec::Outcome& out);

} // namespace sim
