#include "channels/channelcontrol.h"

#include "platform/inifile.h"

#include <algorithm>

namespace channels {

ScanDialogEnables ScanDialogControls(bool dwell, bool delay, bool noBearing) {
    return {dwell, !noBearing || delay, delay && !noBearing, !delay || noBearing,
            noBearing && !delay};
}

TChannelControl::TChannelControl() = default;
TChannelControl::~TChannelControl() = default;

int TChannelControl::IndexOf(const TChannel* channel) const {
    for (std::size_t i = 0; i < list_.size(); ++i)
        if (list_[i].get() == channel)
            return static_cast<int>(i);
    return -1;
}

int TChannelControl::IndexOfName(const std::string& name) const {
    for (std::size_t i = 0; i < list_.size(); ++i)
        if (list_[i]->Name == name)
            return static_cast<int>(i);
    return -1;
}

std::vector<std::string> TChannelControl::Names() const {
    std::vector<std::string> names;
    for (const auto& c : list_)
        names.push_back(c->Name);
    return names;
}

TChannel& TChannelControl::Append(std::string name, double mhz, std::uint8_t antenna,
                                  bool enabled) {
    auto c = std::make_unique<TChannel>(std::move(name), mhz, enabled);
    c->Antenna = antenna;
    list_.push_back(std::move(c));
    return *list_.back();
}

std::vector<TChannel*> TChannelControl::MenuItems() const {
    std::vector<TChannel*> items;
    for (const auto& c : list_)
        if (c->Enabled)
            items.push_back(c.get());
    return items;
}

void TChannelControl::ShowName(const TChannel* channel) {
    chanName_ = channel ? " " + channel->Name + " " : std::string();
}

void TChannelControl::CheckOnly(const TChannel* channel) {
    checked_.clear();
    if (channel)
        checked_.push_back(channel);
}

void TChannelControl::SetPriorityByName(const std::string& name) {
    PriorityChannel = nullptr;
    if (name.empty())
        return;
    for (const auto& c : list_)
        if (c->Name == name)
            PriorityChannel = c.get();
}

void TChannelControl::ReadSettings(const platform::IniFile& ini, const std::string& priorityName) {
    list_.clear();
    SelectedChannel = TunedChannel = PriorityChannel = nullptr;
    checked_.clear();
    chanName_.clear();
    const int count = std::clamp(ini.readInteger("CHANNELS", "NUMCHANNELS", 0), 0, 100000);
    for (int n = 1; n <= count; ++n) {
        const std::string k = std::to_string(n);
        const int antenna = ini.readInteger("CHANNELS", "ANTENNA" + k, 0);
        Append(ini.readString("CHANNELS", "NAME" + k, "CHANNEL" + k),
               ini.readFloat("CHANNELS", "FREQUENCY" + k, 100),
               static_cast<std::uint8_t>(std::clamp(antenna, 0, 255)),
               ini.readBool("CHANNELS", "ENABLED" + k, true));
    }
    const int selected = ini.readInteger("CHANNELS", "SELECTED", -1);
    if (selected >= 0 && selected < count && list_[static_cast<std::size_t>(selected)]->Enabled) {
        SelectedChannel = list_[static_cast<std::size_t>(selected)].get();
        CheckOnly(SelectedChannel);
        ShowName(SelectedChannel);
    }
    SetPriorityByName(priorityName);
    if (!SelectedChannel)
        NextChannel(0); // the console starts in Off: this selects without tuning
}

void TChannelControl::WriteSettings(platform::IniFile& ini) const {
    ini.eraseSection("CHANNELS");
    ini.writeInteger("CHANNELS", "NUMCHANNELS", static_cast<int>(list_.size()));
    int selected = -1;
    for (std::size_t i = 0; i < list_.size(); ++i) {
        const TChannel& c = *list_[i];
        const std::string k = std::to_string(i + 1);
        ini.writeString("CHANNELS", "NAME" + k, c.Name);
        ini.writeFloat("CHANNELS", "FREQUENCY" + k, c.Frequency);
        ini.writeInteger("CHANNELS", "ANTENNA" + k, c.Antenna);
        ini.writeBool("CHANNELS", "ENABLED" + k, c.Enabled);
        if (&c == SelectedChannel &&
            std::find(checked_.begin(), checked_.end(), &c) != checked_.end())
            selected = static_cast<int>(i);
    }
    ini.writeInteger("CHANNELS", "SELECTED", selected);
}

void TChannelControl::ReadScanSettings(const platform::IniFile& ini) {
    auto interval = [&](const char* key, int def) {
        return static_cast<std::uint32_t>(std::max(0, ini.readInteger("SCAN", key, def)));
    };
    DWENABLED = ini.readBool("SCAN", "DWENABLED", false);
    DELAYENABLED = ini.readBool("SCAN", "DELAYENABLED", false);
    NOBRGDLYEN = ini.readBool("SCAN", "NOBRGDLYEN", false);
    DwellTimer.interval = interval("DWTIME", 15000);
    DelayTimer.interval = interval("DELAY", 1000);
    NoBearingDelayTimer.interval = interval("NOBRGDLY", 1000);
}

void TChannelControl::WriteScanSettings(platform::IniFile& ini) const {
    ini.writeBool("SCAN", "DWENABLED", DWENABLED);
    ini.writeBool("SCAN", "DELAYENABLED", DELAYENABLED);
    ini.writeInteger("SCAN", "DWTIME", static_cast<int>(DwellTimer.interval));
    ini.writeInteger("SCAN", "DELAY", static_cast<int>(DelayTimer.interval));
    ini.writeBool("SCAN", "NOBRGDLYEN", NOBRGDLYEN);
    ini.writeInteger("SCAN", "NOBRGDLY", static_cast<int>(NoBearingDelayTimer.interval));
}

void TChannelControl::StartPriorityIfNeeded(Millis now) {
    if (PriorityChannel && PriorityChannel != SelectedChannel)
        PriorityTimer.Start(now);
}

void TChannelControl::ForgetTemporaries() {
    std::erase_if(temporaries_, [this](const std::unique_ptr<TChannel>& t) {
        return t.get() != SelectedChannel && t.get() != TunedChannel;
    });
}

void TChannelControl::ChooseFromMenu(TChannel* channel, Millis now) {
    CheckOnly(channel);
    SelectedChannel = channel;
    TuneToChannel(channel);
    if (RunButtonDown)
        StartPriorityIfNeeded(now);
}

void TChannelControl::SelectByFrequency(std::unique_ptr<TChannel> channel, Millis now) {
    (void)now;
    if (!channel)
        return;
    checked_.clear();
    TChannel* result = channel.get();
    for (TChannel* item : MenuItems()) {
        if (item->Frequency == channel->Frequency) {
            checked_.push_back(item);
            result = item;
        }
    }
    if (result == channel.get()) {
        channel->Temporary = true;
        temporaries_.push_back(std::move(channel));
    }
    SelectedChannel = result;
    TuneToChannel(result);
    ForgetTemporaries();
}

void TChannelControl::TuneToChannel(TChannel* channel) {
    if (channel && OnTune && !OnTune(*channel))
        return;
    DelayTimer.Stop();
    DwellTimer.Stop();
    if (!channel)
        return;
    ShowName(channel);
    TunedChannel = channel;
    ForgetTemporaries();
}

void TChannelControl::ShowReportedFrequency(const FrequencyReport& report) {
    // In Off and Hold only the operator changes the selection.
    if (!RunButtonDown)
        return;
    checked_.clear();
    bool matched = false;
    for (TChannel* item : MenuItems()) {
        if (item->Tunable() && item->SetFreqBytes == report) {
            checked_.push_back(item);
            SelectedChannel = item;
            ShowName(item);
            matched = true;
        }
    }
    if (!matched)
        chanName_ = " " + ReportedFrequencyDigits(report) + " ";
}

void TChannelControl::ApplyEditor(const std::vector<EditorRow>& rows, Millis now) {
    std::optional<double> remembered;
    if (SelectedChannel)
        remembered = SelectedChannel->Frequency;
    const std::string priorityName = PriorityName();
    TunedChannel = nullptr; // no longer in the list (a temporary one never was)
    list_.clear();
    SelectedChannel = nullptr;
    PriorityChannel = nullptr;
    checked_.clear();
    for (const EditorRow& row : rows) {
        TChannel& c =
            Append(row.name, row.frequency, AntennaForFrequency(row.frequency), row.enabled);
        if (row.enabled && remembered && row.frequency == *remembered)
            SelectedChannel = &c;
    }
    SetPriorityByName(priorityName);
    // RebuildChannelMenu
    if (SelectedChannel) {
        CheckOnly(SelectedChannel);
        ShowName(SelectedChannel);
    } else {
        const auto items = MenuItems();
        if (!items.empty())
            ChooseFromMenu(items.front(), now);
    }
    ForgetTemporaries();
}

// ---- scanning ----------------------------------------------------------------------------------

std::optional<Millis> TChannelControl::NextDue() const {
    std::optional<Millis> best;
    for (const ScanTimer* t : {&DwellTimer, &DelayTimer, &NoBearingDelayTimer, &PriorityTimer})
        if (t->enabled && t->interval > 0 && (!best || t->due < *best))
            best = t->due;
    return best;
}

void TChannelControl::Advance(Millis now) {
    // Scanning acts only in Run; a timer still due when Run ended goes with it.
    if (!RunButtonDown) {
        ScanStopped();
        return;
    }
    for (;;) {
        ScanTimer* next = nullptr;
        for (ScanTimer* t : {&DwellTimer, &DelayTimer, &NoBearingDelayTimer, &PriorityTimer})
            if (t->enabled && t->interval > 0 && t->due <= now && (!next || t->due < next->due))
                next = t;
        if (!next)
            return;
        const Millis at = next->due;
        next->due += next->interval; // periodic unless its handler stops it
        if (next == &DwellTimer || next == &DelayTimer) {
            DwellTimer.Stop();
            NextChannel(at);
        } else if (next == &NoBearingDelayTimer) {
            NoBearingDelayTimer.Stop();
            NextChannel(at);
        } else {
            PriorityTimer.Stop();
            if (PriorityChannel && PriorityChannel->Enabled && IndexOf(PriorityChannel) >= 0)
                ChooseFromMenu(PriorityChannel, at);
        }
    }
}

void TChannelControl::NextChannel(Millis now) {
    const std::size_t n = list_.size();
    if (n == 0 || MenuItems().empty())
        return;
    const int start = SelectedChannel ? IndexOfName(SelectedChannel->Name) : -1;
    TChannel* next = nullptr;
    for (std::size_t k = 1; k <= n && !next; ++k) {
        const std::size_t idx = static_cast<std::size_t>(start + static_cast<int>(k)) % n;
        if (list_[idx]->Enabled)
            next = list_[idx].get();
    }
    SelectedChannel = next;
    // The menu item checked is the first one captioned with the name.
    for (TChannel* item : MenuItems()) {
        if (item->Name == next->Name) {
            CheckOnly(item);
            break;
        }
    }
    ShowName(next);
    if (RunButtonDown) {
        TuneToChannel(next);
        DwellTimer.Start(now);
    }
    DelayTimer.Stop();
}

void TChannelControl::BearingArrived(Millis now) {
    // Scanning acts only in Run: bearings still come in Off (the DF settings dialog connects
    // the network sites) and from queued polls in Hold.
    if (!DWENABLED || !RunButtonDown)
        return;
    if (DELAYENABLED) {
        DelayTimer.Start(now);
        DwellTimer.Stop();
    }
    if (NOBRGDLYEN) {
        NoBearingDelayTimer.Restart(now);
        DwellTimer.Stop();
    }
}

void TChannelControl::AllSitesOnFrequency(Millis now) {
    if (DWENABLED && RunButtonDown)
        DwellTimer.Start(now);
}

void TChannelControl::RunStarted(Millis now) {
    if (SelectedChannel) {
        TuneToChannel(SelectedChannel);
        StartPriorityIfNeeded(now);
    }
}

void TChannelControl::ScanStopped() {
    DwellTimer.Stop();
    DelayTimer.Stop();
    NoBearingDelayTimer.Stop();
    PriorityTimer.Stop();
}

void TChannelControl::ApplyScanParameters(bool dwell, int dwellSeconds, bool delay,
                                          int delaySeconds, bool noBearing, int noBearingSeconds,
                                          Millis now) {
    DWENABLED = dwell;
    DELAYENABLED = delay;
    NOBRGDLYEN = noBearing;
    auto ms = [](int s) { return static_cast<std::uint32_t>(std::max(0, s)) * 1000u; };
    const std::uint32_t dwellMs = ms(dwellSeconds);
    if (DwellTimer.enabled && DwellTimer.interval != dwellMs)
        DwellTimer.due = now + dwellMs; // a new interval restarts a running timer
    DwellTimer.interval = dwellMs;
    DelayTimer.interval = ms(delaySeconds);
    NoBearingDelayTimer.interval = ms(noBearingSeconds);
    if (RunButtonDown) {
        if (dwell)
            DwellTimer.Start(now);
        else
            DwellTimer.Stop();
        DelayTimer.Stop();
        NoBearingDelayTimer.Stop();
    }
}

} // namespace channels
