#pragma once
// The console's channels without the window: the channel list with its settings keys, the
// Channel menu as a model (one item per enabled channel, in list order), the selected, tuned
// and priority channels, the frequency-report matching, the channel-editor rebuild, and the
// scan timers (dwell, delay after a bearing, delay after the last bearing, priority) as a
// state machine driven by explicit time: Advance(now) fires every timer that is due, so a test
// runs an hour of scanning without waiting.
//
// The window owns one TChannelControl, builds its Channel menu from MenuItems() and Checked(),
// shows ChanNameText() and carries out a tune through OnTune (the port, the network links and
// the frames of PlanTuning); the control does the rest of TuneToChannel around it.
//
// Timers behave as the window's timers: periodic while enabled, an interval of 0 never fires,
// enabling a running timer does not restart it.
#include "channels/channel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class IniFile;
}

namespace channels {

using Millis = std::uint64_t;

struct ScanTimer {
    bool enabled = false;
    std::uint32_t interval = 0; // ms
    Millis due = 0;             // next firing while enabled
    void Start(Millis now) {    // enable; a running timer goes on as it was
        if (!enabled) {
            enabled = true;
            due = now + interval;
        }
    }
    void Restart(Millis now) {
        enabled = true;
        due = now + interval;
    }
    void Stop() { enabled = false; }
};

// The enabled state of the scan parameter dialog's controls for its three check boxes.
// Staying after a bearing and staying after the last bearing exclude each other: ticking one
// disables the other's check box and spin edit. (Should both come ticked from the settings,
// both check boxes stay enabled so that one can be unticked.)
struct ScanDialogEnables {
    bool dwellSelect, delayEnable, delaySelect, noBearingEnable, noBearingSelect;
    bool operator==(const ScanDialogEnables&) const = default;
};
ScanDialogEnables ScanDialogControls(bool dwell, bool delay, bool noBearing);

// One row of the channel editor as the main window reads it.
struct EditorRow {
    double frequency = 0;
    std::string name;
    bool enabled = true;
};

class TChannelControl {
public:
    TChannelControl();
    ~TChannelControl();
    TChannelControl(const TChannelControl&) = delete;
    TChannelControl& operator=(const TChannelControl&) = delete;

    // ---- the list -----------------------------------------------------------------------------
    std::size_t Count() const { return list_.size(); }
    TChannel& At(std::size_t i) { return *list_[i]; }
    const TChannel& At(std::size_t i) const { return *list_[i]; }
    // Index in the list, or -1 (a temporary channel is in no list).
    int IndexOf(const TChannel* channel) const;
    // The first channel of this name, or -1.
    int IndexOfName(const std::string& name) const;
    std::vector<std::string> Names() const;
    // The channel index a playback record carries: the first channel of the selected
    // channel's name, or -1 when nothing is selected (or the name is in no list).
    int RecordChannelIndex() const {
        return SelectedChannel ? IndexOfName(SelectedChannel->Name) : -1;
    }
    TChannel& Append(std::string name, double mhz, std::uint8_t antenna, bool enabled);

    // Section CHANNELS: NUMCHANNELS, SELECTED, NAMEn, FREQUENCYn, ANTENNAn, ENABLEDn. Reading
    // replaces the list, selects the SELECTED channel when it has a menu item (else the first
    // enabled channel, without tuning) and finds the priority channel by `priorityName`
    // (PRCHANNAME; the last of equal names).
    void ReadSettings(const platform::IniFile& ini, const std::string& priorityName);
    // SELECTED is the selected channel's index while its menu item is checked, else -1.
    void WriteSettings(platform::IniFile& ini) const;
    // PRCHANNAME: the priority channel's name, or empty.
    std::string PriorityName() const { return PriorityChannel ? PriorityChannel->Name : ""; }
    void SetPriorityByName(const std::string& name);

    // ---- the Channel menu and the selection -----------------------------------------------------
    std::vector<TChannel*> MenuItems() const; // the enabled channels, in list order
    const std::vector<const TChannel*>& Checked() const { return checked_; }
    // The channel display: a blank, the name and a blank, or a reported frequency's digits.
    const std::string& ChanNameText() const { return chanName_; }

    TChannel* SelectedChannel = nullptr;
    TChannel* TunedChannel = nullptr;
    TChannel* PriorityChannel = nullptr;

    // Whether tuning to `channel` also selects the antennas: no channel has been tuned yet,
    // or the tuned one's antenna differs (PlanTuning's `antennaChanges`).
    bool AntennaChanges(const TChannel& channel) const {
        return !TunedChannel || TunedChannel->Antenna != channel.Antenna;
    }
    // The antenna SelectAntenna uses: the selected channel's.
    std::uint8_t SelectedAntenna() const {
        return SelectedChannel ? SelectedChannel->Antenna : kAntennaVhf;
    }

    // A Channel menu item was clicked: check it, select and tune; in Run mode start the
    // priority timer when there is a priority channel other than the selection.
    void ChooseFromMenu(TChannel* channel, Millis now);
    // Select by frequency (the frequency selector): every item of equal frequency is checked
    // and the last of them replaces the given channel; the result is selected and tuned. The
    // given temporary channel is kept (as the tuned channel) only when nothing matched.
    void SelectByFrequency(std::unique_ptr<TChannel> channel, Millis now);
    // TuneToChannel: stops the dwell and delay timers, calls OnTune, and when it went ahead
    // shows the name and makes the channel TunedChannel (freeing a temporary one it replaces).
    void TuneToChannel(TChannel* channel);
    // WM_APP+400: every item whose channel's SetFreqBytes equal the report is checked and its
    // channel selected (the last wins); with no match the display shows the digits. Only in
    // Run: in Off and Hold nothing but the operator changes the selection.
    void ShowReportedFrequency(const FrequencyReport& report);
    // Channel editor OK: rebuilds the list from the rows (antenna from the frequency), keeps
    // the selection on the last enabled row of the selected frequency, finds the priority
    // channel again, rebuilds the menu; with nothing selected the first item is chosen (and
    // tuned), or the selection cleared when the menu is empty.
    void ApplyEditor(const std::vector<EditorRow>& rows, Millis now);

    // ---- scanning ------------------------------------------------------------------------------
    bool DWENABLED = false;
    bool DELAYENABLED = false;
    bool NOBRGDLYEN = false;
    ScanTimer DwellTimer{false, 15000, 0};
    ScanTimer DelayTimer{false, 1000, 0};
    ScanTimer NoBearingDelayTimer{false, 1000, 0};
    ScanTimer PriorityTimer{false, 30000, 0};
    // Section SCAN: DWENABLED, DELAYENABLED, DWTIME, DELAY, NOBRGDLYEN, NOBRGDLY.
    void ReadScanSettings(const platform::IniFile& ini);
    void WriteScanSettings(platform::IniFile& ini) const;

    // The Run button is down.
    bool RunButtonDown = false;

    // Fires every timer due at or before `now`, in order of time; out of Run it stops them.
    void Advance(Millis now);
    // The earliest time a timer is due, or nothing.
    std::optional<Millis> NextDue() const;
    void NextChannel(Millis now);
    // A bearing arrived (scanning part of the new-bearing message); only in Run.
    void BearingArrived(Millis now);
    // WM_APP+408: every site confirmed the frequency.
    void AllSitesOnFrequency(Millis now);
    // The first Run after Off: tune to the selection, start the priority timer.
    void RunStarted(Millis now);
    // Hold or Off: scanning stops (all four scan timers).
    void ScanStopped();
    // "Ok" of the scan parameters dialog (seconds).
    void ApplyScanParameters(bool dwell, int dwellSeconds, bool delay, int delaySeconds,
                             bool noBearing, int noBearingSeconds, Millis now);

    // ---- what the window does -------------------------------------------------------------------
    // Tune every enabled site (TuneToChannel's steps 1, 3 and 4). False when nothing could be
    // sent (port closed and no network site): the channel is then not the tuned one.
    std::function<bool(TChannel& channel)> OnTune;

private:
    void CheckOnly(const TChannel* channel);
    void ShowName(const TChannel* channel);
    void StartPriorityIfNeeded(Millis now);
    void ForgetTemporaries();

    std::vector<std::unique_ptr<TChannel>> list_;
    // The selector's channels, each kept while it is the selected or the tuned channel.
    std::vector<std::unique_ptr<TChannel>> temporaries_;
    std::vector<const TChannel*> checked_;
    std::string chanName_;
};

} // namespace channels
