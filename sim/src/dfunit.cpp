#include "sim/dfunit.h"

#include "dfproto/aor.h"
#include "dfproto/ascii.h"
#include "dfproto/commands.h"
#include "dfproto/firmware.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
using Bytes = std::vector<std::uint8_t>;
constexpr double kResetMs = 1500;    // a processor reset keeps the unit deaf this long
constexpr double kAttenuatorS = 3.0; // the attenuator takes about 20 dB off the signal

std::string fixedWidth(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}
} // namespace

std::string describe(const SerialSettings& s) {
    return std::to_string(s.baud) + " " + std::to_string(s.dataBits) + s.parity +
           std::to_string(s.stopBits);
}

DfUnit::DfUnit(const UnitSpec& spec, const World& world, std::uint64_t seed)
    : spec_(spec), world_(world), rng_(seed) {
    state_.address = spec.address;
    state_.model = fixedWidth(spec.model, 6);
    setFirmware(spec.firmware);
    state_.panel = dfproto::FactoryPanel();
    state_.params = dfproto::FactoryParameters(state_.version);
    state_.params.autoOutput = spec.autoOutput;
    if (spec.updateRateCode)
        state_.params.updateRateCode = *spec.updateRateCode;
    for (const auto& f : spec.faults)
        faults_.add(f);
    using K = ReceiverSpec::Kind;
    if (spec.receiver.kind == K::IcR8500 || spec.receiver.kind == K::IcR7000)
        icom_ = std::make_unique<IcomReceiver>(spec.receiver);
    if (spec.receiver.kind == K::Ar5000 || spec.receiver.kind == K::Ar8600) {
        aor_ = std::make_unique<AorReceiver>(spec.receiver);
        if (dfproto::HasPort2DeviceSelection(state_.version)) {
            state_.params.port2Bits = static_cast<int>(dfproto::Port2Device::AorReceiver);
            state_.aor8600 = spec.receiver.kind == K::Ar8600;
        }
    }
}

void DfUnit::setFirmware(const std::string& text) {
    state_.firmwareText = fixedWidth(text, 4);
    state_.version = dfproto::ParseFirmwareVersion(state_.firmwareText);
}

SerialSettings DfUnit::expectedLine() const {
    if (!followsSerialSettings())
        return {2400, 8, 'N', 1};
    const char parity = state_.params.parity == 1 ? 'E' : state_.params.parity == 2 ? 'O' : 'N';
    return {dfproto::BaudRate(state_.params), dfproto::DataBits(state_.params), parity,
            dfproto::StopBits(state_.params)};
}

bool DfUnit::port2Icom() const {
    if (dfproto::HasPort2DeviceSelection(state_.version))
        return state_.params.port2Bits == static_cast<int>(dfproto::Port2Device::IcomReceiver);
    return !dfproto::RemoteDisplayEnabled(state_.params);
}

bool DfUnit::port2Aor() const {
    return dfproto::HasPort2DeviceSelection(state_.version) &&
           state_.params.port2Bits == static_cast<int>(dfproto::Port2Device::AorReceiver);
}

std::optional<std::uint8_t> DfUnit::aorAddress() const {
    if (!aor_)
        return std::nullopt;
    return dfproto::aor::PortAddress(static_cast<std::uint8_t>(state_.address));
}

std::optional<double> DfUnit::tunedMHz() const {
    if (icom_)
        return icom_->listeningMHz();
    if (aor_)
        return aor_->listeningMHz();
    return spec_.frequencyMHz;
}

std::optional<Reception> DfUnit::reception() const {
    if (icom_ && !icom_->listeningMHz())
        return std::nullopt; // receiver switched off
    auto r = world_.receive(spec_.position, tunedMHz());
    if (r && state_.panel.attenuator)
        r->strengthS -= kAttenuatorS;
    if (r && r->strengthS <= 0)
        return std::nullopt; // below the noise floor
    return r;
}

Hearing DfUnit::hearing() const {
    auto r = reception();
    return r ? Hearing{true, r->strengthS} : Hearing{};
}

std::optional<dfproto::Bearing> DfUnit::measure() {
    const auto r = reception();
    if (!r)
        return std::nullopt;
    const double span = std::max(0.1, state_.s9 - state_.s0);
    const int signal =
        std::clamp(static_cast<int>(std::lround((r->strengthS - state_.s0) / span * 9.0)), 0, 9);
    const double b = r->trueBearingDeg + spec_.bearingErrorDeg + state_.calOffsetDeg +
                     rng_.gaussian(spec_.noiseDeg);
    int deg = static_cast<int>(std::lround(b)) % 360;
    if (deg < 0)
        deg += 360;
    return dfproto::Bearing{deg, signal};
}

bool DfUnit::silent(double nowMs) const {
    return nowMs < busyUntilMs_ || faults_.silentAt(world_.clock().seconds());
}

void DfUnit::queueEmission(Bytes bytes, double readyMs, std::vector<Emission>& out) {
    Emission e;
    e.bytes = std::move(bytes);
    e.readyMs = readyMs;
    if (faults_.apply(e, world_.clock().seconds(), rng_))
        out.push_back(std::move(e));
}

void DfUnit::reply(const Bytes& payload, bool ascii, int fromAddress, double nowMs,
                   std::vector<Emission>& out) {
    const double ready = nowMs + spec_.turnaroundMs;
    if (!ascii) {
        queueEmission(dfproto::BuildReplyFrame(static_cast<std::uint8_t>(fromAddress), payload),
                      ready, out);
        return;
    }
    std::string line;
    if (payload.size() == 1)
        line = payload[0] == dfproto::kAck ? dfproto::AsciiAckLine() : std::string("$ER\r");
    else if (payload.size() == 2)
        line = dfproto::AsciiBearingLine(dfproto::DecodeBearing(payload[0], payload[1]));
    else
        line = dfproto::AsciiPayloadLine(payload);
    queueEmission(Bytes(line.begin(), line.end()), ready, out);
}

void DfUnit::onFrame(const dfproto::Frame& f, double nowMs, std::vector<Emission>& out) {
    if (!spec_.binary || f.from != dfproto::kControllerAddress || silent(nowMs))
        return;
    if (f.to == state_.address) {
        lastAscii_ = false;
        const int from = state_.address;
        const auto code = dfproto::DecodeCommandCode(f.payload);
        Bytes answer = code ? runCommand(*code, nowMs) : Bytes{dfproto::kNak};
        reply(answer, false, from, nowMs, out);
        if (pendingAddress_) {
            state_.address = pendingAddress_;
            pendingAddress_ = 0;
        }
        return;
    }
    // Port 2: the ICOM receiver at its CI-V address, the AOR receiver at address + 0x20.
    const double relayed = nowMs + spec_.receiver.relayMs;
    if (icom_ && f.to == icom_->address() && port2Icom()) {
        if (icom_->echo())
            queueEmission(dfproto::BuildAddressedFrame(f.to, f.from, f.payload), nowMs, out);
        if (auto a = icom_->handle(f.payload, hearing()))
            queueEmission(dfproto::BuildReplyFrame(f.to, *a), relayed + spec_.turnaroundMs, out);
        return;
    }
    if (aor_ && aorAddress() == f.to && port2Aor()) {
        const std::string text(f.payload.begin(), f.payload.end());
        if (auto a = aor_->handle(text, hearing()))
            queueEmission(dfproto::BuildReplyFrame(f.to, Bytes(a->begin(), a->end())),
                          relayed + spec_.turnaroundMs, out);
    }
}

void DfUnit::onAsciiCommand(int code, double nowMs, std::vector<Emission>& out) {
    if (!spec_.ascii || silent(nowMs))
        return;
    lastAscii_ = true;
    Bytes answer = runCommand(code, nowMs);
    reply(answer, true, state_.address, nowMs, out);
    if (pendingAddress_) {
        state_.address = pendingAddress_;
        pendingAddress_ = 0;
    }
}

Bytes DfUnit::runCommand(int code, double nowMs) {
    ++state_.commandsAnswered;
    switch (code) {
    case dfproto::code::kPoll: {
        const auto b = measure();
        state_.lastBearing = b;
        ++state_.bearingsSent;
        if (!b)
            return Bytes(dfproto::kNoBearingBytes.begin(), dfproto::kNoBearingBytes.end());
        const auto bytes = dfproto::EncodeBearing(b->degrees, b->signal);
        return Bytes(bytes->begin(), bytes->end());
    }
    case dfproto::code::kParameterSettings:
        return dfproto::EncodeParameters(state_.params);
    case dfproto::code::kCheckHardware:
        return Bytes(state_.model.begin(), state_.model.end());
    case dfproto::code::kCheckSoftware: {
        Bytes s = {'S'};
        s.insert(s.end(), state_.firmwareText.begin(), state_.firmwareText.end());
        return s;
    }
    case dfproto::code::kPanelSettings:
        return dfproto::EncodePanel(state_.panel);
    case dfproto::code::kCalOn:
        state_.calMode = true;
        return {dfproto::kAck};
    case dfproto::code::kCalOff:
        state_.calMode = false;
        return {dfproto::kAck};
    default:
        break;
    }
    if (!settingAllowed(code) || !state_.calMode)
        return {dfproto::kNak};
    const Answer a = applySetting(code, nowMs);
    // Firmware above 4.03 leaves the configuration mode after one setting; older firmware
    // stays in it until Cal Off.
    if (!dfproto::NeedsCalOff(state_.version))
        state_.calMode = false;
    return {a == Answer::Ack ? dfproto::kAck : dfproto::kNak};
}

bool DfUnit::settingAllowed(int code) const {
    if (!dfproto::FindCommand(code, state_.version))
        return false;
    const std::string& m = state_.model;
    switch (code) {
    case dfproto::code::kSetUhf1Antenna:
        return m != dfproto::kModelH4700A && m != dfproto::kModelH4700B;
    case dfproto::code::kSetVhfAntenna:
    case dfproto::code::kSetUhf2Antenna:
        return m != dfproto::kModelH4700A;
    default:
        return true;
    }
}

DfUnit::Answer DfUnit::applySetting(int code, double nowMs) {
    auto& p = state_.params;
    auto& panel = state_.panel;
    const int v = state_.version;
    if (code >= 1 && code <= 5) {
        panel.averagesIndex = code - 1;
    } else if (code >= 6 && code <= 10) {
        panel.sweepRateIndex = code - 6;
    } else if (code == 11 || code == 12) {
        panel.attenuator = code == 11;
    } else if (code == 13 || code == 14 || code == dfproto::code::kSyncPulseOn) {
        p.pulseMode = code == 13 ? 1 : code == 14 ? 0 : 2;
        panel.pulse = p.pulseMode != 0;
    } else if (code == 17 || (code >= 33 && code <= 239) || (code >= 256 && code <= 408)) {
        const int target = code == 17 ? 0 : *dfproto::CalibrateBearingDegrees(code);
        const auto r = reception();
        if (!r)
            return Answer::Refuse; // nothing heard to calibrate against
        state_.calOffsetDeg = target - (r->trueBearingDeg + spec_.bearingErrorDeg);
    } else if (code == 18) {
        const auto r = reception();
        state_.s0 = r ? r->strengthS : 0.0;
        if (state_.s9 <= state_.s0 + 0.5)
            state_.s9 = state_.s0 + 9;
    } else if (code == 19) {
        const auto r = reception();
        if (!r || r->strengthS <= state_.s0 + 0.5)
            return Answer::Refuse;
        state_.s9 = r->strengthS;
    } else if (code == 20 || code == 21) {
        panel.bright = code == 20;
    } else if (code >= 22 && code <= 25) {
        p.baudIndex = code - 22;
    } else if (code == 26 || code == 27) {
        p.dataBits8 = code == 27;
    } else if (code == 28 || code == 29) {
        p.stopBits2 = code == 29;
    } else if (code >= 30 && code <= 32) {
        p.parity = code - 30;
    } else if (code >= dfproto::code::kFirstSetAddress && code <= dfproto::code::kLastSetAddress) {
        pendingAddress_ = code - 511;
    } else if (code >= 671 && code <= 674) {
        // The port-2 device also sets the port's speed and the automatic output the device
        // needs: the remote display is fed by automatic output at 4800 baud, an ICOM receiver
        // runs at 1200 baud, an AOR receiver at 4800.
        if (dfproto::HasPort2DeviceSelection(v)) {
            using D = dfproto::Port2Device;
            const D d = code == 671   ? D::RemoteDisplay
                        : code == 672 ? D::IcomReceiver
                                      : D::AorReceiver;
            p.port2Bits = static_cast<int>(d);
            state_.aor8600 = code == 674;
            p.autoOutput = d == D::RemoteDisplay;
            p.baudIndex = d == D::IcomReceiver ? 0 : 2;
        } else {
            if (code > 672)
                return Answer::Refuse;
            p.port2Bits = code == 671 ? 1 : 0;
            p.autoOutput = code == 671;
            p.baudIndex = code == 671 ? 2 : 0;
        }
        nextAutoMs_ = nowMs + autoPeriodMs();
    } else if (code >= 890 && code <= 920) {
        p.thresholdIndex = dfproto::HasAveragingThreshold(v) ? code - 890 : code - 900;
    } else if (code == dfproto::code::kSetUhf1Antenna) {
        p.antenna = static_cast<int>(dfproto::AntennaSetting::Uhf1);
    } else if (code == dfproto::code::kSetVhfAntenna) {
        p.antenna = static_cast<int>(dfproto::AntennaSetting::Vhf);
    } else if (code == dfproto::code::kSetUhf2Antenna) {
        // On the H4700B this is its one UHF input.
        p.antenna =
            static_cast<int>(state_.model == dfproto::kModelH4700B ? dfproto::AntennaSetting::Uhf1
                                                                   : dfproto::AntennaSetting::Uhf2);
    } else if (code == 980 || code == 981) {
        p.autoOutput = code == 980;
        // The first automatic bearing follows one update period after the acknowledgement.
        nextAutoMs_ = nowMs + autoPeriodMs();
    } else if (code == 984 || code == 985) {
        p.selfTest = code == 984;
    } else if (code == 986 || code == 987) {
        p.frontPanelEnabled = code == 986;
    } else if (code >= 990 && code <= 995) {
        if (code == 993 && dfproto::HasNewUpdateRates(v)) {
            p.updateRateCode = 4;
        } else if (code >= 993) {
            p.pulseOnTimeTens = *dfproto::PulseOnTimeForCode(code, v) / 10;
        } else {
            p.updateRateCode = code == 990 ? 5 : code == 991 ? 10 : 15;
        }
    } else if (code == dfproto::code::kTestLeds) {
        state_.ledTestRun = true;
    } else if (code == dfproto::code::kFactoryDefaults) {
        p = dfproto::FactoryParameters(v);
        panel = dfproto::FactoryPanel();
        state_.aor8600 = false;
    } else if (code == dfproto::code::kResetProcessor) {
        ++state_.resets;
        busyUntilMs_ = nowMs + spec_.turnaroundMs + kResetMs;
    } else {
        return Answer::Refuse;
    }
    return Answer::Ack;
}

double DfUnit::autoPeriodMs() const {
    return dfproto::UpdateRateMs(state_.params, state_.version).value_or(500);
}

double DfUnit::nextEventMs() const {
    if (!state_.params.autoOutput)
        return std::numeric_limits<double>::infinity();
    return nextAutoMs_;
}

void DfUnit::onTimer(double nowMs, std::vector<Emission>& out) {
    if (!state_.params.autoOutput || nowMs < nextAutoMs_)
        return;
    nextAutoMs_ = std::max(nextAutoMs_ + autoPeriodMs(), nowMs + 1);
    if (silent(nowMs))
        return;
    // Automatic output sends valid bearings only.
    const auto b = measure();
    if (!b)
        return;
    state_.lastBearing = b;
    ++state_.autoBearingsSent;
    const auto bytes = dfproto::EncodeBearing(b->degrees, b->signal);
    if (lastAscii_) {
        const std::string line = dfproto::AsciiBearingLine(b);
        queueEmission(Bytes(line.begin(), line.end()), nowMs, out);
    } else {
        queueEmission(dfproto::BuildReplyFrame(static_cast<std::uint8_t>(state_.address),
                                               Bytes(bytes->begin(), bytes->end())),
                      nowMs, out);
    }
}

} // namespace sim
