#pragma once
// One DF unit: its settings, its bearing measurement, the answers to every command code in
// binary frames and in the ASCII variant, automatic output, and the receiver on its port 2.
#include "sim/faults.h"
#include "sim/receivers.h"
#include "sim/scenario.h"
#include "sim/world.h"

#include "dfproto/bearing.h"
#include "dfproto/frame.h"
#include "dfproto/settings.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// Line settings as a serial port sees them.
struct SerialSettings {
    int baud = 2400;
    int dataBits = 8;
    char parity = 'N';
    int stopBits = 1;
    bool operator==(const SerialSettings&) const = default;
};
std::string describe(const SerialSettings& s); // "2400 8N1"

struct DfUnitState {
    int address = 1;
    std::string model;
    std::string firmwareText;
    int version = 0; // hundredths
    dfproto::PanelSettings panel;
    dfproto::ParameterSettings params;
    bool calMode = false;
    bool aor8600 = false;    // port 2 set by 674
    double calOffsetDeg = 0; // added by the bearing calibration commands
    double s0 = 0, s9 = 9;   // raw strengths that read S0 and S9
    bool ledTestRun = false;
    int resets = 0;
    int commandsAnswered = 0;
    int bearingsSent = 0;
    int autoBearingsSent = 0;
    std::optional<dfproto::Bearing> lastBearing;
};

class DfUnit {
public:
    DfUnit(const UnitSpec& spec, const World& world, std::uint64_t seed);

    // A whole frame seen on the line. Appends what the unit sends back.
    void onFrame(const dfproto::Frame& frame, double nowMs, std::vector<Emission>& out);
    // "$code\r" seen on the line.
    void onAsciiCommand(int code, double nowMs, std::vector<Emission>& out);
    // Automatic output.
    double nextEventMs() const;
    void onTimer(double nowMs, std::vector<Emission>& out);

    const UnitSpec& spec() const { return spec_; }
    const std::string& name() const { return spec_.name; }
    int address() const { return state_.address; }
    bool answersAscii() const { return spec_.ascii; }
    bool answersBinary() const { return spec_.binary; }
    // The settings the unit's connector expects of the PC.
    SerialSettings expectedLine() const;
    bool followsSerialSettings() const { return spec_.connector != "J1"; }

    // Another firmware (the unit was updated or swapped): the version reply and every
    // version-dependent answer follow it from now on; the settings stay as they are.
    void setFirmware(const std::string& text);

    DfUnitState& state() { return state_; }
    const DfUnitState& state() const { return state_; }
    IcomReceiver* icom() { return icom_.get(); }
    AorReceiver* aor() { return aor_.get(); }
    FaultSet& faults() { return faults_; }

    // The bearing the unit would report now (noise drawn), or nothing.
    std::optional<dfproto::Bearing> measure();
    std::optional<std::uint8_t> aorAddress() const;

private:
    enum class Answer { Ack, Refuse };
    void queueEmission(std::vector<std::uint8_t> bytes, double readyMs, std::vector<Emission>& out);
    void reply(const std::vector<std::uint8_t>& payload, bool ascii, int fromAddress, double nowMs,
               std::vector<Emission>& out);
    // Runs one DF command; the reply payload (binary form).
    std::vector<std::uint8_t> runCommand(int code, double nowMs);
    Answer applySetting(int code, double nowMs);
    bool settingAllowed(int code) const;
    std::optional<double> tunedMHz() const;
    std::optional<Reception> reception() const;
    Hearing hearing() const;
    bool silent(double nowMs) const;
    bool port2Icom() const;
    bool port2Aor() const;
    double autoPeriodMs() const;

    UnitSpec spec_;
    const World& world_;
    Rng rng_;
    FaultSet faults_;
    DfUnitState state_;
    std::unique_ptr<IcomReceiver> icom_;
    std::unique_ptr<AorReceiver> aor_;
    double busyUntilMs_ = 0; // after a processor reset
    double nextAutoMs_ = 0;
    bool lastAscii_ = false; // automatic output follows the protocol last spoken
    int pendingAddress_ = 0; // taken after the acknowledgement has gone
};

} // namespace sim
