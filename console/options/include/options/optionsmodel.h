#pragma once
// The options dialog without its screen: what each page's controls hold, how the dialog is
// filled from the console's settings, its Defaults, the behaviour of its check boxes, and the
// settings it gives back on OK, in the order the console applies them.
//
// Values are held as the dialog shows them: times of the Display and Priority Channel pages
// and the warning intervals in seconds, the rest as stored. Apply pulls every number into the
// range its box allows (the boxes do so themselves when they are left; OK pressed with Enter
// while a box still has the focus must not let a value below its minimum through).
#include "config/azimarkconfig.h"
#include "options/adminlock.h"
#include "sites/site.h"

#include <QDir>
#include <QString>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace options {

// The eight protectable commands, in the order of the check boxes.
enum TProtect : int {
    pSiteEditor,
    pChannelSetup,
    pDFSettings,
    pChannelScanning,
    pSerialPort,
    pSamplingDelay,
    pLogging,
    pCalibrate,
    kProtectCount
};
struct TProtectBox {
    const char* ObjectName;
    const char* Caption;
    int azconfig::TOptions::*Flag;
};
extern const std::array<TProtectBox, kProtectCount> kProtectBoxes;

// Minimums (and the one maximum) of the numeric boxes.
inline constexpr int kMinPollTime = 500;
inline constexpr int kMinResponses = 1;
inline constexpr int kMinReplyTime = 200;
inline constexpr int kMinWarningSeconds = 1;
inline constexpr int kMinDisplaySeconds = 10;
inline constexpr int kMaxPriorityHoldSeconds = 9000;
inline constexpr int kLineWidthCount = 6; // widths 1..6
inline constexpr int kMinCotPort = 1;
inline constexpr int kMaxCotPort = 65535;
inline constexpr int kMaxCotInterval = 60000;
inline constexpr const char* kOptionsCaption = "Azimark Options";
inline constexpr const char* kBadCotAddress =
    "The address of the fix stream is no IP address.\rEnter it as four numbers, for example "
    "239.2.3.1 (a multicast group) or 192.168.1.20.";

// What the console gives the dialog to fill it.
struct TOptionsInput {
    azconfig::TOptions Options;
    std::vector<std::string> ChannelNames; // every channel, in list order
    sites::TColor VirtualColour = sites::kLime;
    int VirtualWidth = 4;
};

// What OK gives back.
struct TOptionsResult {
    azconfig::TOptions Options;
    sites::TColor VirtualColour = sites::kLime;
    int VirtualWidth = 4;
    // The priority channel chosen (index into the channel list, -1: none); the console marks
    // it enabled.
    int PriorityChannel = -1;
};

class TOptionsModel {
public:
    // ---- General -------------------------------------------------------------------------
    int PollTime = 500;
    int PollResponses = 10;
    int DFDelay = 500;
    int RXDelay = 500;
    double DFError = 2;
    // ---- Alert Sounds --------------------------------------------------------------------
    bool SoundEnable = false;
    std::vector<std::string> SoundNames; // wave files of "sounds", without extension
    int OneSound = -1;                   // index into SoundNames, -1: none
    int TwoSound = -1;
    int OneFreq = 10;
    int TwoFreq = 10;
    // ---- Administrator -------------------------------------------------------------------
    bool AdminEnable = false;
    std::string Password; // the dialog's password in stored form
    std::array<bool, kProtectCount> Protect{};
    bool ProtectEnabled = false; // the eight boxes can be changed
    // ---- Display -------------------------------------------------------------------------
    int DimTime = 15;
    int HoldTime = 30;
    int DispOption = 0; // 0 seconds, 1 decimal minutes
    int ColorIndex = 5;
    int LineWidthIndex = 3; // width - 1
    // ---- Network -------------------------------------------------------------------------
    int IPDFDelay = 5000;
    int IPRXDelay = 5000;
    // ---- Priority Channel ----------------------------------------------------------------
    bool PriorityChan = false;
    std::vector<std::string> ChannelNames;
    int PriorityChanSel = -1;
    int PHoldTime = 30;
    // ---- Playback ------------------------------------------------------------------------
    bool PlaybackEnable = false;
    int RecordChoice = 0; // 0 daily at midnight, 1 with each Run
    // ---- Fix -----------------------------------------------------------------------------
    bool GeodesicEnable = false;
    bool RejectEnable = false;
    bool CotEnable = false;
    std::string CotAddress = "239.2.3.1"; // an IPv4 or IPv6 address as typed
    int CotPort = 6969;
    bool CotTcp = false;
    int CotInterval = 1000; // ms
    std::string CotUid;
    int SpeedLimit = azconfig::kDefaultSpeedLimit; // km/h, the track's

    // What stops OK, as the message to show (empty: nothing): a fix stream switched on with
    // an address that is no IP address.
    std::string Problem() const;

    // Fills the dialog from the settings; `soundsFolder` is "sounds" beside the program.
    void Fill(const TOptionsInput& input, const QDir& soundsFolder);
    // "Defaults": every page but Administrator.
    void Button3Click();
    // The Administrator box was clicked to `checked`; asks for a new password when it is
    // checked and the dialog holds none (shows "Passwords do not match." on a mismatch).
    void AdminEnableClick(bool checked,
                          const std::function<TPasswordEntry(const TPasswordRequest&)>& ask);
    void PriorityChanClick(bool checked);
    void PriorityChanSelChange(int index);

    // The settings on OK, applied over `input` in the console's order.
    TOptionsResult Apply(const TOptionsInput& input, const QDir& soundsFolder) const;

    // The wave file of a sound list entry (<soundsFolder>/<name>.wav, the extension spelt as
    // the folder has it); empty for no entry.
    std::string SoundPath(const QDir& soundsFolder, int entry) const;
    // The names, without extension, of the "*.wav" files of the folder, in name order.
    // File names with their extension (as they are in the folder) go to `fileNames`.
    static std::vector<std::string> SoundFiles(const QDir& soundsFolder,
                                               std::vector<std::string>* fileNames = nullptr);

private:
    // The priority channel the dialog last held (index into ChannelNames), -1: none.
    int currentPriority_ = -1;
    // The file names of SoundNames as they are in the folder (the extension's case kept).
    std::vector<std::string> soundFiles_;
};

} // namespace options
