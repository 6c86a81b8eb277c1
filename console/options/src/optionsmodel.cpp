#include "options/optionsmodel.h"

#include "platform/prompts.h"

#include <QHostAddress>

#include <algorithm>

namespace options {

using azconfig::TOptions;

const std::array<TProtectBox, kProtectCount> kProtectBoxes{{
    {"SiteCheck", "Site Editor", &TOptions::SITECHECK},
    {"ChanCheck", "Channel Setup", &TOptions::CHANCHECK},
    {"DFCheck", "Direction Finder Settings", &TOptions::DFCHECK},
    {"ScanCheck", "Channel Scanning", &TOptions::SCANCHECK},
    {"SerCheck", "Serial Port", &TOptions::SERCHECK},
    {"SampCheck", "Sampling Delay", &TOptions::SAMPCHECK},
    {"LogCheck", "Logging", &TOptions::LOGCHECK},
    {"CalCheck", "Calibrate Popup", &TOptions::CALCHECK},
}};

namespace {

int seconds(int ms) {
    return ms / 1000;
}

// The sound list entry whose file is the sound's path (the first entry when none is).
int soundEntry(const std::vector<std::string>& files, const std::string& path) {
    if (files.empty())
        return -1;
    // The file's name after the last separator of either kind: a path written by an earlier
    // installation uses backslashes.
    const std::size_t cut = path.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    const auto it = std::find(files.begin(), files.end(), name);
    return it == files.end() ? 0 : static_cast<int>(it - files.begin());
}

} // namespace

std::vector<std::string> TOptionsModel::SoundFiles(const QDir& soundsFolder,
                                                   std::vector<std::string>* fileNames) {
    std::vector<std::string> names;
    if (fileNames)
        fileNames->clear();
    // Name filters ignore case, as the file system the sounds were collected on did.
    const QStringList files =
        soundsFolder.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
    for (const QString& f : files) {
        names.push_back(f.chopped(4).toStdString());
        if (fileNames)
            fileNames->push_back(f.toStdString());
    }
    return names;
}

std::string TOptionsModel::SoundPath(const QDir& soundsFolder, int entry) const {
    if (entry < 0 || entry >= static_cast<int>(soundFiles_.size()))
        return {};
    return soundsFolder.filePath(QString::fromStdString(soundFiles_[entry])).toStdString();
}

void TOptionsModel::Fill(const TOptionsInput& input, const QDir& soundsFolder) {
    const TOptions& o = input.Options;
    PollTime = o.POLLTIME;
    PollResponses = o.RESPONSELIMIT;
    DFDelay = o.DFRESPONSETIME;
    RXDelay = o.RXRESPONSETIME;
    DFError = o.STDDEV;

    Password = o.LOWVALUE;
    AdminEnable = !Password.empty();
    ProtectEnabled = AdminEnable;
    for (int i = 0; i < kProtectCount; ++i)
        Protect[i] = o.*kProtectBoxes[i].Flag != 0;

    DimTime = seconds(o.GRAYTIME);
    HoldTime = seconds(o.TIMEOUT);
    DispOption = o.DISPMIN ? 1 : 0;
    ColorIndex = std::max(0, sites::ColourIndex(input.VirtualColour));
    LineWidthIndex = input.VirtualWidth >= 1 && input.VirtualWidth <= kLineWidthCount
                         ? input.VirtualWidth - 1
                         : 0;
    IPDFDelay = o.IPDFRESPONSETIME;
    IPRXDelay = o.IPRXRESPONSETIME;

    SoundNames = SoundFiles(soundsFolder, &soundFiles_);
    SoundEnable = o.SOUNDALERT;
    // An unset one-site sound becomes the first file found, an unset two-site sound the same.
    std::string one = o.ONEDOWNSOUND;
    if (one.empty() && !soundFiles_.empty())
        one = SoundPath(soundsFolder, 0);
    std::string two = o.TWODOWNSOUND.empty() ? one : o.TWODOWNSOUND;
    OneSound = soundEntry(soundFiles_, one);
    TwoSound = soundEntry(soundFiles_, two);
    OneFreq = seconds(o.ONESOUNDINTERVAL);
    TwoFreq = seconds(o.TWOSOUNDINTERVAL);

    ChannelNames = input.ChannelNames;
    const auto it = std::find(ChannelNames.begin(), ChannelNames.end(), o.PRCHANNAME);
    PriorityChan = !o.PRCHANNAME.empty();
    PriorityChanSel =
        PriorityChan && it != ChannelNames.end() ? static_cast<int>(it - ChannelNames.begin()) : -1;
    currentPriority_ = PriorityChanSel;
    PHoldTime = seconds(o.PRINTERVAL);

    PlaybackEnable = o.PLAYBACK;
    RecordChoice = o.RECORD ? 1 : 0;
    GeodesicEnable = o.GEODESIC;
    RejectEnable = o.REJECT;
    CotEnable = o.COTSEND;
    CotAddress = o.COTADDR;
    CotPort = o.COTPORT;
    CotTcp = o.COTTCP;
    CotInterval = o.COTINTERVAL;
    CotUid = o.COTUID;
    SpeedLimit = o.SPEEDLIMIT;
}

void TOptionsModel::Button3Click() {
    PollTime = 500;
    DFDelay = 500;
    RXDelay = 500;
    IPDFDelay = 5000;
    IPRXDelay = 5000;
    PollResponses = 10;
    DimTime = 30;
    HoldTime = 60;
    DFError = 2;
    DispOption = 0;
    PriorityChanClick(false);
    PHoldTime = 30;
    OneFreq = 20;
    TwoFreq = 10;
    SoundEnable = false;
    PlaybackEnable = false;
    RecordChoice = 0;
    ColorIndex = 5;
    LineWidthIndex = 3;
    GeodesicEnable = false;
    RejectEnable = false;
    CotEnable = false;
    CotAddress = "239.2.3.1";
    CotPort = 6969;
    SpeedLimit = azconfig::kDefaultSpeedLimit;
}

std::string TOptionsModel::Problem() const {
    QHostAddress address;
    if (CotEnable && !address.setAddress(QString::fromStdString(CotAddress).trimmed()))
        return kBadCotAddress;
    return {};
}

void TOptionsModel::AdminEnableClick(
    bool checked, const std::function<TPasswordEntry(const TPasswordRequest&)>& ask) {
    if (!checked) {
        AdminEnable = false;
        Wipe(Password);
        ProtectEnabled = false;
        return;
    }
    AdminEnable = true;
    if (!Password.empty())
        return; // filled from the settings: the lock is already there
    TPasswordEntry typed;
    if (ask)
        typed = ask({kEnterPasswordTwice, true});
    if (typed.First != typed.Second) {
        platform::ask(kPasswordErrorCaption, kPasswordsDoNotMatch);
        AdminEnable = false;
        return;
    }
    if (typed.First.empty()) {
        AdminEnable = false;
        return;
    }
    Password = HashPassword(typed.First);
    AdminEnable = !Password.empty();
    ProtectEnabled = AdminEnable;
}

void TOptionsModel::PriorityChanClick(bool checked) {
    PriorityChan = checked;
    if (!checked) {
        PriorityChanSel = -1;
        currentPriority_ = -1;
        return;
    }
    const int n = static_cast<int>(ChannelNames.size());
    if (currentPriority_ >= 0 && currentPriority_ < n)
        PriorityChanSel = currentPriority_;
    else
        PriorityChanSel = n > 0 ? 0 : -1;
    currentPriority_ = PriorityChanSel;
}

void TOptionsModel::PriorityChanSelChange(int index) {
    if (index < 0 || index >= static_cast<int>(ChannelNames.size()))
        return;
    PriorityChanSel = index;
    currentPriority_ = index;
}

TOptionsResult TOptionsModel::Apply(const TOptionsInput& input, const QDir& soundsFolder) const {
    TOptionsResult r;
    TOptions& o = r.Options;
    o = input.Options;
    // Times and limits.
    o.POLLTIME = std::max(PollTime, kMinPollTime);
    o.DFRESPONSETIME = std::max(DFDelay, kMinReplyTime);
    o.RXRESPONSETIME = std::max(RXDelay, kMinReplyTime);
    o.IPDFRESPONSETIME = std::max(IPDFDelay, kMinReplyTime);
    o.IPRXRESPONSETIME = std::max(IPRXDelay, kMinReplyTime);
    o.RESPONSELIMIT = std::max(PollResponses, kMinResponses);
    o.GRAYTIME = std::max(DimTime, kMinDisplaySeconds) * 1000;
    o.TIMEOUT = std::max(HoldTime, kMinDisplaySeconds) * 1000;
    o.STDDEV = DFError;
    o.DISPMIN = DispOption == 1;
    // The lock and the protect flags (kept even without a password).
    o.LOWVALUE = AdminEnable ? Password : std::string();
    for (int i = 0; i < kProtectCount; ++i)
        o.*kProtectBoxes[i].Flag = Protect[i] ? 1 : 0;
    // Sounds. A list without entries leaves the paths as they were.
    o.SOUNDALERT = SoundEnable;
    o.ONESOUNDINTERVAL = std::max(OneFreq, kMinWarningSeconds) * 1000;
    o.TWOSOUNDINTERVAL = std::max(TwoFreq, kMinWarningSeconds) * 1000;
    if (const std::string one = SoundPath(soundsFolder, OneSound); !one.empty())
        o.ONEDOWNSOUND = one;
    if (const std::string two = SoundPath(soundsFolder, TwoSound); !two.empty())
        o.TWODOWNSOUND = two;
    // The priority channel and its interval. A hold time of 0 would run the priority timer
    // without pause, so the interval is at least a second.
    const bool havePriority = PriorityChan && PriorityChanSel >= 0 &&
                              PriorityChanSel < static_cast<int>(ChannelNames.size());
    o.PRCHANNAME = havePriority ? ChannelNames[PriorityChanSel] : std::string();
    r.PriorityChannel = havePriority ? PriorityChanSel : -1;
    o.PRINTERVAL = std::clamp(PHoldTime, 1, kMaxPriorityHoldSeconds) * 1000;
    // Playback recording.
    o.PLAYBACK = PlaybackEnable;
    o.RECORD = RecordChoice == 1;
    // The fix.
    o.GEODESIC = GeodesicEnable;
    o.REJECT = RejectEnable;
    o.COTSEND = CotEnable;
    o.COTADDR = QString::fromStdString(CotAddress).trimmed().toStdString();
    o.COTPORT = std::clamp(CotPort, kMinCotPort, kMaxCotPort);
    o.COTTCP = CotTcp;
    o.COTINTERVAL = std::clamp(CotInterval, 0, kMaxCotInterval);
    // A uid typed empty is made anew when the stream next starts.
    o.COTUID = QString::fromStdString(CotUid).trimmed().toStdString();
    // The track.
    o.SPEEDLIMIT = std::clamp(SpeedLimit, azconfig::kMinSpeedLimit, azconfig::kMaxSpeedLimit);
    // Virtual sites.
    r.VirtualColour =
        sites::kSiteColours[static_cast<std::size_t>(std::clamp(ColorIndex, 0, 11))].Value;
    r.VirtualWidth = std::clamp(LineWidthIndex, 0, kLineWidthCount - 1) + 1;
    return r;
}

} // namespace options
