// The main window's logs, channels and playback: the bearing and event logs, the playback
// recorder, tuning the sites to a channel and checking their frequency, the scan timers, and
// the replay window's playback mode.
#include "azimarkform.h"
#include "freqselectform.h"

#include "playbackform.h"
#include "scandialog.h"

#include "channels/tuning.h"
#include "platform/cp1252.h"
#include "platform/prompts.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace azimark {

namespace {

QString fromBytes(const std::string& s) {
    return platform::fromCp1252(s);
}

int ListIndexOf(const sites::TSites& sites, const sites::TSite& site) {
    const auto& list = sites.Sites();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == &site)
            return static_cast<int>(i);
    return -1;
}

} // namespace

sites::TSites& TAzimarkForm::CurrentSites() {
    return playback_ ? playback_->Sites() : *sites_;
}

const sites::TSites& TAzimarkForm::CurrentSites() const {
    return playback_ ? playback_->Sites() : *sites_;
}

// ---- logs -------------------------------------------------------------------------------------

bool TAzimarkForm::WriteEvent(const std::string& text) {
    return eventLog_.WriteEvent(text, std::nullopt);
}

void TAzimarkForm::LoggingExecute() {
    // The action has already toggled its check mark (and LogOnBtn shows the action); the
    // switch decides from the state before the click.
    const bool before = !Logging->isChecked();
    records::LoggingSwitch logging{before, before};
    logging.Execute(records::LoggingSwitch::Sender::Action, AdminCheck(options_.LOGCHECK));
    Logging->setChecked(logging.checked);
    LogOnBtn->setChecked(logging.checked);
    SaveSettings();
}

void TAzimarkForm::Log1Click() {
    const bool before = !Log1->isChecked();
    eventLog_.LogEvents = before;
    eventLog_.Log1Click(AdminCheck(options_.LOGCHECK));
    Log1->setChecked(eventLog_.LogEvents);
    SaveSettings();
}

void TAzimarkForm::ViewLogFile1Click() {
    if (StartLogViewer && StartLogViewer())
        return;
    // Without the viewer beside the console, today's log opens in the desktop's viewer.
    const QString today = bearingLog_.FileName(QDate::currentDate());
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(today)))
        platform::ask("View Log File", "The log viewer Ledgerly could not be started.",
                      platform::Buttons::Ok, platform::Icon::Warning);
}

void TAzimarkForm::WriteBearingRecords(sites::TSite& site) {
    if (Logging->isChecked()) {
        records::BearingEntry entry;
        entry.site = site.Name();
        if (const channels::TChannel* c = channelControl_.SelectedChannel)
            entry.channel = records::LoggedChannel{c->Name, c->Frequency};
        entry.bearing = site.Bearing();
        entry.strength = site.Signal();
        bearingLog_.WriteBearing(entry);
    }
    if (options_.PLAYBACK && recorder_.IsOpen())
        recorder_.WriteRecord(channelControl_.RecordChannelIndex(), ListIndexOf(*sites_, site),
                              site.Bearing(), site.Signal());
}

void TAzimarkForm::WritePositionRecord(sites::TSite& site) {
    if (options_.PLAYBACK && recorder_.IsOpen())
        recorder_.WritePosition(ListIndexOf(*sites_, site), site.Location().Latitude.ToDegrees(),
                                site.Location().Longitude.ToDegrees());
}

records::PlaybackHeader TAzimarkForm::CurrentPlaybackHeader() const {
    records::PlaybackHeader header;
    for (const auto& p : sites_->Sites()) {
        records::HeaderSite h;
        h.name = p->Name();
        h.enabled = p->Enabled();
        h.latitude = p->Location().Latitude.ToText();
        h.longitude = p->Location().Longitude.ToText();
        h.color = static_cast<int>(p->Colour());
        h.dim = p->MarkerSize();
        h.lineWidth = p->LineWidth();
        header.sites.push_back(std::move(h));
    }
    header.channels = channelControl_.Names();
    return header;
}

// ---- channels ---------------------------------------------------------------------------------

channels::Millis TAzimarkForm::ScanNow() const {
    return static_cast<channels::Millis>(scanClock_.elapsed());
}

void TAzimarkForm::SyncChannelMenu() {
    const auto& checked = channelControl_.Checked();
    for (QAction* item : ChannelMenu->actions()) {
        const int i = item->data().toInt();
        const bool on =
            i >= 0 && i < static_cast<int>(channelControl_.Count()) &&
            std::find(checked.begin(), checked.end(),
                      &channelControl_.At(static_cast<std::size_t>(i))) != checked.end();
        item->setChecked(on);
    }
    ChanName->setText(fromBytes(channelControl_.ChanNameText()));
    // The frequency selector shows the channel the console tuned to, when it tunes to another:
    // frequency reports and scan ticks come through here too, and must not overwrite a
    // frequency the operator is typing.
    if (freqSelect_ && freqSelect_->isVisible() &&
        channelControl_.TunedChannel != freqSelectShown_) {
        freqSelect_->ShowChannel(channelControl_.TunedChannel);
        freqSelectShown_ = channelControl_.TunedChannel;
    }
}

void TAzimarkForm::SyncScanTimers() {
    const channels::Millis now = ScanNow();
    const std::pair<const channels::ScanTimer*, QTimer*> timers[] = {
        {&channelControl_.DwellTimer, &DwellTimer},
        {&channelControl_.DelayTimer, &DelayTimer},
        {&channelControl_.NoBearingDelayTimer, &NoBearingDelayTimer},
        {&channelControl_.PriorityTimer, &PriorityTimer}};
    for (auto [core, timer] : timers) {
        // An interval of 0 never fires.
        if (!core->enabled || core->interval == 0) {
            timer->stop();
            timer->setInterval(static_cast<int>(core->interval));
            continue;
        }
        const channels::Millis wait = core->due > now ? core->due - now : 0;
        timer->start(static_cast<int>(std::min<channels::Millis>(wait, 0x7fffffff)));
    }
}

void TAzimarkForm::ScanTimerFired() {
    channelControl_.Advance(ScanNow());
    SyncChannelMenu();
    SyncScanTimers();
}

void TAzimarkForm::DwellTimerTimer() {
    ScanTimerFired();
}
void TAzimarkForm::DelayTimerTimer() {
    ScanTimerFired();
}
void TAzimarkForm::NoBearingDelayTimerTimer() {
    ScanTimerFired();
}
void TAzimarkForm::PriorityTimerTimer() {
    ScanTimerFired();
}

void TAzimarkForm::ScanChannels1Click() {
    if (!AdminCheck(options_.SCANCHECK))
        return;
    TScanDialog dialog(this);
    const channels::TChannelControl& c = channelControl_;
    dialog.SetValues(c.DWENABLED, static_cast<int>(c.DwellTimer.interval), c.DELAYENABLED,
                     static_cast<int>(c.DelayTimer.interval), c.NOBRGDLYEN,
                     static_cast<int>(c.NoBearingDelayTimer.interval));
    if (!RunScanDialog(dialog))
        return;
    channelControl_.ApplyScanParameters(
        dialog.DwellEnable->isChecked(), dialog.DwellSelect->value(),
        dialog.DelayEnable->isChecked(), dialog.DelaySelect->value(),
        dialog.DelayNoBearingEnable->isChecked(), dialog.NoBearingDelaySelect->value(), ScanNow());
    SyncScanTimers();
    SaveSettings();
}

bool TAzimarkForm::TuneSites(channels::TChannel& channel) {
    const auto& list = sites_->Sites();
    const bool serial = std::any_of(list.begin(), list.end(),
                                    [](const auto& s) { return s->Enabled() && !s->IPEnabled(); });
    if (serial && !engine_->PollCom.Connected())
        engine_->EnsurePortOpen();
    sites_->ConnectIPSites();
    const bool network = std::any_of(list.begin(), list.end(),
                                     [](const auto& s) { return s->Enabled() && s->IPEnabled(); });
    if (!engine_->PollCom.Connected() && !network)
        return false;
    pollcom::TAzimarkEngine& e = *engine_;

    // Bearings count for the new channel only once each site has taken it up.
    const bool frequencyChanges = !channelControl_.TunedChannel ||
                                  channelControl_.TunedChannel->Frequency != channel.Frequency;
    std::vector<channels::TuneSite> tune;
    for (const auto& p : list) {
        p->SetFrequencyConfirmed(false);
        p->SetCheckCount(0);
        if (frequencyChanges)
            p->ChannelChanged(e.PollCycles);
        channels::TuneSite t;
        t.name = p->Name();
        t.enabled = p->Enabled();
        t.rxType = p->RXType();
        t.rxAddress = p->RXAddress();
        t.network = p->IPEnabled();
        t.model = p->HWVersion();
        tune.push_back(std::move(t));
    }
    sites_->AllOnFrequency = false;
    using Command = decltype(e.PollCmd);
    auto named = [&e](const std::string& name) -> Command* {
        for (Command* c :
             {&e.SetFrequencyCmd, &e.SetAORFrequencyCmd, &e.PollFrequencyCmd, &e.CheckHardwareCmd,
              &e.SetVHFAntennaCmd, &e.SetUHFAntennaCmd, &e.SetUHF1AntennaCmd, &e.SetUHF2AntennaCmd})
            if (c->CmdName == name)
                return c;
        return nullptr;
    };
    const auto steps = channels::PlanTuning(channel, tune, channelControl_.AntennaChanges(channel),
                                            channelControl_.SelectedAntenna());
    for (const channels::TuneStep& step : steps) {
        sites::TSite& site = *list[step.site];
        switch (step.kind) {
        case channels::TuneStep::Kind::Receiver:
            if (Command* c = named(step.command)) {
                c->SetFrame(step.frame);
                e.SendRXCommand(site, *c);
            }
            break;
        case channels::TuneStep::Kind::DFSetting:
            if (Command* c = named(step.command))
                e.SendDFSetting(*c, site);
            break;
        case channels::TuneStep::Kind::Message:
            platform::ask(step.message);
            break;
        }
    }
    // With no receiver among the enabled sites no confirmation will come: all are on the
    // frequency as they stand.
    sites_->AllSitesOnFrequency();
    return true;
}

void TAzimarkForm::CheckFrequencies() {
    const auto& list = sites_->Sites();
    std::vector<channels::CheckSite> check;
    for (const auto& p : list) {
        channels::CheckSite c;
        c.name = p->Name();
        c.enabled = p->Enabled();
        c.network = p->IPEnabled();
        c.down = p->IsDown();
        c.onFrequency = p->FrequencyConfirmed();
        c.rxType = p->RXType();
        c.rxAddress = p->RXAddress();
        c.checkCount = p->CheckCount();
        check.push_back(std::move(c));
    }
    const auto steps = channels::PlanFrequencyCheck(check);
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i]->SetCheckCount(check[i].checkCount);
    for (const channels::CheckStep& step : steps) {
        sites::TSite& site = *list[step.site];
        switch (step.kind) {
        case channels::CheckStep::Kind::PollIcom:
            engine_->PollFrequencyCmd.SetFrame(step.frame);
            engine_->SendRXCommand(site, engine_->PollFrequencyCmd);
            break;
        case channels::CheckStep::Kind::PollAor:
            engine_->PollAORFrequencyCmd.SetFrame(step.frame);
            engine_->SendRXCommand(site, engine_->PollAORFrequencyCmd);
            break;
        case channels::CheckStep::Kind::OffFrequency:
            CheckTimer.stop();
            platform::ask(step.message);
            site.MarkDown();
            statusBar_->update();
            CheckTimer.start();
            break;
        }
    }
}

void TAzimarkForm::RxFrequencyReported(sites::TSite& site) {
    channels::FrequencyReport report{};
    const dfproto::Bytes& frame = site.LastFrequencyFrame();
    if (frame.size() == 7 && frame[1] == 0x03) {
        // A receiver's own report carries the five frequency bytes as they are set.
        report[0] = 0x05;
        std::copy(frame.begin() + 2, frame.end(), report.begin() + 1);
    } else {
        channels::TChannel reported;
        reported.SetFrequency(static_cast<double>(site.LastFrequencyHz()) / 1e6);
        report = reported.SetFreqBytes;
    }
    channelControl_.ShowReportedFrequency(report);
    SyncChannelMenu();
    sites_->AllSitesOnFrequency();
}

void TAzimarkForm::FrequencyConfirmed() {
    // Scanning runs only in Run: a confirmation that comes in after Hold or Off (the replies
    // to commands already queued) does not start the dwell time again.
    if (!channelControl_.RunButtonDown)
        return;
    channelControl_.AllSitesOnFrequency(ScanNow());
    SyncScanTimers();
    if (engine_->RunButtonDown && !engine_->PollTimer.isActive())
        engine_->PollTimer.start();
}

// ---- playback ---------------------------------------------------------------------------------

void TAzimarkForm::Play1Click() {
    if (playback_) {
        playback_->close(); // leaves playback mode
        return;
    }
    const auto path = platform::chooseOpenFile(
        QStringLiteral("Open Playback File"),
        platform::programHome().absoluteFilePath(QStringLiteral("log/Playback")),
        QStringLiteral("Playback(*.*bpb)|*.bpb"));
    if (path)
        OpenPlayback(*path);
}

bool TAzimarkForm::OpenPlayback(const QString& path) {
    auto* form = new TPlaybackForm(this);
    if (!form->OpenPlayback(path, *sites_)) {
        delete form;
        return false;
    }
    // Written before the replay switches the event log off for its duration.
    if (Log1->isChecked())
        eventLog_.WriteEvent("Starting Playback Mode\r\n", std::nullopt);
    playback_ = form;
    form->OnReplayTime = [this](double t) {
        if (t > 0)
            DateTimeDisp->setText(QLatin1Char(' ') +
                                  QLocale().toString(records::FromDays(t), QLocale::ShortFormat) +
                                  QLatin1Char(' '));
    };
    StartReplayTrack(*form);
    form->OnChannel = [this](const std::optional<std::string>& channel) {
        ReplayTrackChannel(channel.value_or(std::string()));
        ChanName->setText(channel ? QLatin1Char(' ') + fromBytes(*channel) + QLatin1Char(' ')
                                  : QString());
    };
    form->OnCheckTimer = [this](bool on) {
        ReplayTrackSettle();
        if (on && !CheckTimer.isActive())
            CheckTimer.start();
        else if (!on)
            CheckTimer.stop();
    };
    form->OnSiteToggled = [this](int, bool) {
        BuildSitePanels();
        mapView_->Map()->update();
    };
    form->OnClosed = [this] { LeavePlaybackMode(); };
    EnterPlaybackMode();
    form->move(geometry().center() - form->rect().center());
    form->show();
    // The first record's time, now that the window shows the replay clock.
    form->OnReplayTime(form->Replay().ReplayTime());
    return true;
}

void TAzimarkForm::EnterPlaybackMode() {
    for (QWidget* w : std::initializer_list<QWidget*>{RunBtn, HoldBtn, OffBtn})
        w->setEnabled(false);
    ChannelMenu->setEnabled(false);
    if (auto* setup = menuBar()->findChild<QMenu*>(QStringLiteral("Setup1")))
        setup->setEnabled(false);
    Time.stop();
    loggingBeforePlayback_ = Logging->isChecked();
    eventsBeforePlayback_ = Log1->isChecked();
    Logging->setChecked(false);
    Log1->setChecked(false);
    Logging->setEnabled(false);
    LogOnBtn->setEnabled(false);
    Log1->setEnabled(false);

    sites::TSites& replay = playback_->Sites();
    replay.OnRepaint = [this](const QRegion& region) {
        mapView_->Map()->update(region);
        FieldViewRepaint();
    };
    replay.OnBearingEntry = [this](sites::TVirtualSite& v) { ShowBearingEntry(v); };
    replay.VirtualColour = sites_->VirtualColour;
    replay.VirtualLineWidth = sites_->VirtualLineWidth;
    replay.OnStatusBarChanged = [this] { statusBar_->update(); };
    mapView_->SetScrollPosition(QPoint(0, 0));
    geo::TMap* map = mapView_->Map();
    replay.SetMap(map->HasPicture() ? &map->Transform() : nullptr);

    liveSites_.clear();
    for (const auto& p : sites_->Sites()) {
        liveSites_.push_back({p->Enabled(), p->IPEnabled()});
        if (p->Enabled())
            sites_->DisableSite(*p);
    }
    // The live virtual sites leave the picture too; the box of one being entered closes.
    HideBearingEntry();
    DraggingVirtualSite = nullptr;
    sites_->SelectVirtualSite(nullptr);
    liveVirtualEnabled_.clear();
    for (const auto& v : sites_->VirtualSites()) {
        liveVirtualEnabled_.push_back(v->Enabled());
        v->SetEnabled(false);
    }
    sites_->EstimatePosition();
    replay.EstimatePosition();
    BuildSitePanels();
    map->update();
}

void TAzimarkForm::LeavePlaybackMode() {
    if (!playback_)
        return;
    TPlaybackForm* form = playback_;
    CheckTimer.stop();
    for (QWidget* w : std::initializer_list<QWidget*>{RunBtn, HoldBtn, OffBtn})
        w->setEnabled(true);
    ChannelMenu->setEnabled(true);
    if (auto* setup = menuBar()->findChild<QMenu*>(QStringLiteral("Setup1")))
        setup->setEnabled(true);
    Logging->setEnabled(true);
    LogOnBtn->setEnabled(true);
    Log1->setEnabled(true);
    Logging->setChecked(loggingBeforePlayback_);
    Log1->setChecked(eventsBeforePlayback_);
    playback_ = nullptr;
    // Nothing may point into the replay's collection, which goes with its window.
    HideBearingEntry();
    DraggingVirtualSite = nullptr;
    const auto& list = sites_->Sites();
    // Each live site exactly as it was: enabling a site leaves its link off, so a networked
    // site gets its link back (closed; the next Run connects it).
    for (std::size_t i = 0; i < list.size() && i < liveSites_.size(); ++i) {
        if (!liveSites_[i].enabled)
            continue;
        sites_->EnableSite(*list[i]);
        if (liveSites_[i].networked)
            list[i]->SetNetworkEnabled(true);
    }
    const auto& virtuals = sites_->VirtualSites();
    for (std::size_t i = 0; i < virtuals.size() && i < liveVirtualEnabled_.size(); ++i)
        virtuals[i]->SetEnabled(liveVirtualEnabled_[i]);
    OffBtnClick();
    SyncChannelMenu();
    sites_->EstimatePosition();
    Time.start();
    TimeTimer();
    mapView_->Map()->update();
    form->deleteLater();
}

} // namespace azimark
