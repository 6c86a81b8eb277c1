#pragma once
// What tuning to a channel and checking the frequency send to each site, as plans of steps
// that the main window carries out through the poll engine (SendRXCommand for receiver
// frames, SendDFSetting for the DF unit's settings) and the prompt service (messages).
// The planners take the sites as plain data, so they need neither the site collection nor
// the poll engine.
#include "channels/channel.h"

#include "dfproto/frame.h"
#include "platform/prompts.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace channels {

// Receiver types (RXTYPE).
inline constexpr int kRxNone = 0;
inline constexpr int kRxIcom = 1;
inline constexpr int kRxAor5000 = 2;
inline constexpr int kRxAor8600 = 3;

struct TuneSite {
    std::string name;
    bool enabled = true;
    int rxType = kRxIcom;
    std::uint8_t rxAddress = 0; // 0: no receiver to command
    bool network = false;
    std::string model; // the model text last reported ("H4700A", "H4700B", ...); may be empty
};

struct TuneStep {
    enum class Kind {
        Receiver,  // `command` ("Set Frequency", "Set AOR Frequency", "Poll Frequency") with
                   // `frame`, through SendRXCommand
        DFSetting, // `command` ("Check Hardware", "Set VHF Antenna", ...) through SendDFSetting
        Message,   // `message` through the prompt service
    };
    Kind kind = Kind::Receiver;
    std::size_t site = 0; // index into the sites given
    std::string command;
    dfproto::Bytes frame;
    platform::Prompt message;
    bool operator==(const TuneStep& o) const {
        return kind == o.kind && site == o.site && command == o.command && frame == o.frame &&
               message.caption == o.message.caption && message.text == o.message.text;
    }
};

// SelectAntenna for one site: "Check Hardware", then the antenna command the site's model can
// take for `antenna`, or the "Direction Finder Error" message when it cannot.
std::vector<TuneStep> SelectAntenna(const TuneSite& site, std::size_t index, std::uint8_t antenna);

// TuneToChannel's step 4 for every enabled site in order: the set-frequency frame (ICOM:
// SetFreqBytes, 11 bytes; otherwise the AOR text), for a network ICOM site the first
// "Poll Frequency", and SelectAntenna (with `selectedAntenna`) when `antennaChanges` (there is
// no tuned channel yet, or its antenna differs from this channel's). A channel whose frequency
// cannot be encoded sends no receiver frames.
std::vector<TuneStep> PlanTuning(const TChannel& channel, std::span<const TuneSite> sites,
                                 bool antennaChanges, std::uint8_t selectedAntenna);

// The frequency check of the network sites, one CheckTimer tick.
struct CheckSite {
    std::string name;
    bool enabled = true;
    bool network = false;
    bool down = false;
    bool onFrequency = false;
    int rxType = kRxIcom;
    std::uint8_t rxAddress = 0;
    int checkCount = 0; // frequency checks not yet answered; updated by the planner
};

struct CheckStep {
    enum class Kind {
        PollIcom,     // the first "Poll Frequency" (payload 0x03) with `frame`
        PollAor,      // the second "Poll Frequency" ("RX\r\n") with `frame`
        OffFrequency, // stop CheckTimer, show `message`, mark the site down, start CheckTimer
    };
    Kind kind;
    std::size_t site;
    dfproto::Bytes frame;
    platform::Prompt message;
};

// Walks the enabled network sites that are up and have not confirmed the frequency, in
// order: type 0 is passed over; ICOM is polled and its count goes up (past 4: the "Site Not
// On Frequency" step as well); AOR 5000 is polled and ends the tick; any other type ends the
// tick (so the sites after it are not checked).
std::vector<CheckStep> PlanFrequencyCheck(std::span<CheckSite> sites);

} // namespace channels
