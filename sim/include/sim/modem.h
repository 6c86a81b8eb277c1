#pragma once
// A dial-up modem on the PC's line: Hayes AT commands with result lines, dialling with a
// scripted outcome per number, data mode to the DF units behind the number, the "+++" escape
// with its guard time, and hang-up.
#include "sim/bus.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class Modem {
public:
    enum class Mode { Command, Dialing, Online, OnlineCommand };

    Modem(const ModemSpec& spec, const World& world, std::uint64_t seed);

    void feed(const std::uint8_t* data, size_t n, double nowMs, std::vector<Emission>& out);
    double nextEventMs() const;
    void onTimer(double nowMs, std::vector<Emission>& out);
    // The far end drops the call: "NO CARRIER", back to command mode.
    void dropCarrier(double nowMs, std::vector<Emission>& out);
    // DTR dropped (the program closed the line): as the &D setting says, nothing, back to
    // command mode keeping the call, hang up, or hang up and reset. Nobody hears a result.
    void dtrDropped();
    int dtrSetting() const { return dtr_; }
    int dtrDrops = 0; // how often DTR dropped while the modem was on, for tests

    Mode mode() const { return mode_; }
    bool connected() const { return remote_ != nullptr; }
    const std::string& lastDialled() const { return lastDialled_; }
    const std::string& name() const { return spec_.name; }
    bool powered = false;
    // Called when a call connects (the line switches the next modem on).
    std::function<void()> onConnected;
    // The site behind a number (units there can be inspected and given faults).
    Bus* site(const std::string& number);
    std::vector<std::string> commandLines; // every command line received, for tests

private:
    void result(const std::string& text, double nowMs, std::vector<Emission>& out);
    void commandByte(std::uint8_t b, double nowMs, std::vector<Emission>& out);
    void runLine(const std::string& line, double nowMs, std::vector<Emission>& out);
    // Executes the commands after "AT"; false on a syntax or range error.
    bool execute(const std::string& cmds, double nowMs, std::vector<Emission>& out, bool& dialled,
                 bool& suppressOk);
    void dial(const std::string& number, double nowMs, std::vector<Emission>& out);
    void finishDial(double nowMs, std::vector<Emission>& out);
    void forwardFromRemote(std::vector<Emission>& remoteOut, std::vector<Emission>& out);
    void resetSettings();

    ModemSpec spec_;
    std::map<std::string, std::unique_ptr<Bus>> sites_; // by normalised number
    Mode mode_ = Mode::Command;
    Bus* remote_ = nullptr;
    int connectSpeed_ = 0;
    // Settings.
    bool echo_ = true, verbose_ = true, quiet_ = false;
    int guardRegister_ = 50;      // S12 in 50ths of a second
    int dtr_ = 2, storedDtr_ = 2; // &D now and in the stored profile
    std::uint8_t escapeChar_ = '+';
    std::string line_, lastLine_;
    // Dialling.
    double dialDueMs_ = 0;
    DialSpec::Outcome dialOutcome_ = DialSpec::Outcome::NoAnswer;
    std::string lastDialled_;
    Bus* dialSite_ = nullptr;
    int dialSpeed_ = 2400;
    // Escape detection.
    double lastDataMs_ = -1e18;
    int plusCount_ = 0;
    double escapeDueMs_ = -1;
};

std::string normaliseNumber(const std::string& number);

} // namespace sim
