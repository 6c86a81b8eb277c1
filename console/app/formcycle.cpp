// The operating cycle of the main window: the site collection and the poll engine joined to
// the window, the first contact with the sites, Run, Hold and Off, the check and sound timers,
// the site messages, the status bar's site panels and the mouse on the map.
#include "azimarkform.h"

#include "playbackform.h"
#include "siteeditor.h"

#include "platform/cp1252.h"
#include "platform/tickcount.h"
#include "platform/winmsg.h"
#include "transport/zcomm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyleHints>
#include <QToolBar>
#include <QToolButton>

namespace azimark {

namespace {

QString fromBytes(const std::string& s) {
    return platform::fromCp1252(s);
}

} // namespace

void TAzimarkForm::CreateSitesAndEngine() {
    sites_ = std::make_unique<sites::TSites>();
    engine_ = std::make_unique<pollcom::TAzimarkEngine>(*sites_);
    engine_->PollTimer.setObjectName(QStringLiteral("PollTimer"));
    engine_->CheckTimer = &CheckTimer;
    engine_->OnStatusBarChanged = [this] { statusBar_->update(); };
    engine_->OnStartSoundTimer = [this](int) {
        if (soundAlert_.Start(sites_->GetSitesDown()))
            SoundTimer.start(soundAlert_.Interval());
    };
    engine_->SamplingDelayCheck = [this] { return AdminCheck(options_.SAMPCHECK); };
    engine_->OnBusyCursor = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    engine_->OnMainMessage = [this](unsigned m, platform::WParam w, platform::LParam l) {
        return MainWindowMessage(m, w, l);
    };

    sites_->SetMainWindow(engine_->MainMessages.handle());
    sites_->Engine = engine_.get();
    engine_->EventLog = &eventLog_;
    sites_->EventLog = &eventLog_;
    sites_->OnStatusBarChanged = [this] { statusBar_->update(); };
    sites_->OnSitePanelChanged = [this](const sites::TSite& site) { UpdateSitePanel(site); };
    sites_->OnRepaint = [this](const QRegion& region) {
        mapView_->Map()->update(region);
        FieldViewRepaint();
    };
    // Called from the event loop once the reply handler that decided it has returned.
    sites_->OnEnterOffMode = [this] { OffBtnClick(); };

    channelControl_.OnTune = [this](channels::TChannel& channel) { return TuneSites(channel); };
    recorder_.CurrentHeader = [this] { return CurrentPlaybackHeader(); };
    recorder_.OnEvent = [this](const std::string& text) { WriteEvent(text); };

    geo::TMap* map = mapView_->Map();
    map->SetOverlayPainter([this](QPainter& canvas, const QRect&) {
        CurrentSites().Paint(canvas);
        PaintTrack(canvas);
    });
    map->installEventFilter(this);
    connect(mapView_, &geo::TMapView::mapChanged, this, [this] {
        geo::TMap* m = mapView_->Map();
        sites_->SetMap(m->HasPicture() ? &m->Transform() : nullptr);
        if (playback_)
            CurrentSites().SetMap(m->HasPicture() ? &m->Transform() : nullptr);
        // An open bearing entry box goes with its site to the site's new place.
        if (bearingEntrySite_ && VirtualBearingEdit && VirtualBearingEdit->isVisible())
            VirtualBearingEdit->move(bearingEntrySite_->EditPosition());
        m->update();
        FieldViewMapChanged();
    });
}

void TAzimarkForm::ApplyOptions() {
    pollcom::TAzimarkEngine& e = *engine_;
    e.DFRESPONSETIME = static_cast<std::uint32_t>(options_.DFRESPONSETIME);
    e.RXRESPONSETIME = static_cast<std::uint32_t>(options_.RXRESPONSETIME);
    e.IPDFRESPONSETIME = static_cast<std::uint32_t>(options_.IPDFRESPONSETIME);
    e.IPRXRESPONSETIME = static_cast<std::uint32_t>(options_.IPRXRESPONSETIME);
    e.RESPONSELIMIT = options_.RESPONSELIMIT;
    e.POLLTIME = static_cast<std::uint32_t>(options_.POLLTIME);
    e.SOUNDALERT = options_.SOUNDALERT;
    e.ONESOUNDINTERVAL = options_.ONESOUNDINTERVAL;
    e.TWOSOUNDINTERVAL = options_.TWOSOUNDINTERVAL;
    sites_->DimTime = static_cast<std::uint32_t>(options_.GRAYTIME);
    sites_->HoldTime = static_cast<std::uint32_t>(options_.TIMEOUT);
    sites_->PosEst().StdDev = options_.STDDEV;
    sites_->DecimalMinutes = options_.DISPMIN;
    ApplyFixOptions();
}

// ---- first contact ----------------------------------------------------------------------------

void TAzimarkForm::SplashTimerTimer() {
    SplashTimer.stop();
    FirstContact();
    if (!RunAfterFirstContact)
        return;
    // Run purges the serial line: it waits until the first contact's commands have been
    // answered, or a reply in flight would be lost and its retry prompt would stop the start.
    auto* wait = new QTimer(this);
    wait->setInterval(50);
    connect(wait, &QTimer::timeout, this, [this, wait] {
        if (!closed_ && !engine_->PollCom.Queue.Idle())
            return;
        wait->stop();
        wait->deleteLater();
        if (!closed_) // a close meanwhile: no Run after it
            RunExecute();
    });
    wait->start();
}

void TAzimarkForm::FirstContact() {
    for (QAction* a : findChild<QToolBar*>(QStringLiteral("ToolBar"))->actions())
        if (a->property("modemButton").toBool())
            a->setVisible(sites_->ScanSitesForModem());
    sites_->ConnectIPSites();
    for (const auto& p : sites_->Sites()) {
        sites::TSite& site = *p;
        if (!site.Enabled())
            continue;
        if (!site.IPEnabled())
            engine_->SendDFSetting(engine_->AutoDataOutputCmd, site);
        engine_->SendDFSetting(engine_->CheckHardwareCmd, site);
        engine_->SendDFSetting(engine_->CheckSoftwareCmd, site);
    }
}

// ---- modes ------------------------------------------------------------------------------------

void TAzimarkForm::WriteEventLine(const std::string& text) {
    if (!text.empty())
        WriteEvent(text);
}

void TAzimarkForm::RunExecute() {
    if (sites_->GetNeedCom() && !engine_->EnsurePortOpen()) {
        OffBtn->setChecked(true);
        return;
    }
    const cycle::TModeChange change = cycle::ModeChange(cycle::Mode::Run, runTag_);
    if (change.FullStart) {
        sites_->ConnectIPSites();
        BuildSitePanels();
        if (engine_->PollCom.Connected())
            engine_->PollCom.PurgeCommPort(transport::PURGE_TXABORT | transport::PURGE_RXABORT |
                                           transport::PURGE_TXCLEAR | transport::PURGE_RXCLEAR);
        sites_->Initialize();
        for (const auto& p : sites_->Sites()) {
            sites::TSite& site = *p;
            if (!site.Enabled())
                continue;
            if (!site.IPEnabled())
                engine_->SendDFSetting(engine_->AutoDataOutputCmd, site);
            if (site.SWVersion().empty())
                engine_->SendDFSetting(engine_->CheckSoftwareCmd, site);
            if (site.HWVersion().empty())
                engine_->SendDFSetting(engine_->CheckHardwareCmd, site);
            site.ClearBearing();
        }
        channelControl_.RunButtonDown = true;
        channelControl_.RunStarted(ScanNow());
        SyncChannelMenu();
        SyncScanTimers();
        if (options_.PLAYBACK) {
            recorder_.RECORD = options_.RECORD ? 1 : 0;
            recorder_.StartRecording();
        }
    }
    channelControl_.RunButtonDown = true;
    SetMode(cycle::Mode::Run);
    engine_->RunButtonDown = true;
    engine_->PollTimer.start();
}

void TAzimarkForm::HoldBtnClick() {
    engine_->RunButtonDown = false;
    channelControl_.RunButtonDown = false;
    channelControl_.ScanStopped();
    SyncScanTimers();
    engine_->PollTimer.stop();
    SetMode(cycle::Mode::Hold);
    sites_->EstimatePosition();
}

void TAzimarkForm::OffBtnClick() {
    engine_->RunButtonDown = false;
    channelControl_.RunButtonDown = false;
    channelControl_.ScanStopped();
    SyncScanTimers();
    engine_->PollTimer.stop();
    engine_->PollBusy = false;
    SetMode(cycle::Mode::Off);
    if (engine_->PollCom.Connected())
        engine_->ClosePort();
    sites_->Halt();
    // Each record went to the file whole when it was written: the recording closes at once.
    recorder_.StopRecording();
    sites_->EstimatePosition();
    statusBar_->update();
}

void TAzimarkForm::SetMode(cycle::Mode mode) {
    const cycle::TModeChange change = cycle::ModeChange(mode, runTag_);
    if (change.TimersOff) {
        CheckTimer.stop();
        DwellTimer.stop();
        DelayTimer.stop();
    }
    items_ = cycle::ApplyItems(items_, mode, runTag_, mapView_->Map()->HasPicture());
    if (change.FullStop)
        SetSinglePanel();
    if (change.TimersOn)
        CheckTimer.start();
    runTag_ = change.RunTag;
    mode_ = mode;
    (mode == cycle::Mode::Run    ? RunBtn
     : mode == cycle::Mode::Hold ? HoldBtn
                                 : OffBtn)
        ->setChecked(true);
    WriteEventLine(change.EventLine);
    ApplyItemStates();
}

void TAzimarkForm::ApplyItemStates() {
    Print1->setEnabled(items_.Print);
    for (QAction* item : COMItems)
        item->setEnabled(items_.SerialPort);
    SerialPortMenu->setEnabled(items_.SerialPort);
    Play1->setEnabled(items_.Playback);
    ModemButton->setEnabled(items_.ModemButton);
    SiteEditor->setEnabled(items_.SiteEditor);
    DFSettings1->setEnabled(items_.DFSettings);
    Calibrate1->setEnabled(items_.Calibrate);
    F1->setEnabled(items_.FileManager);
    Options1->setEnabled(items_.Options);
}

// ---- status bar -------------------------------------------------------------------------------

void TAzimarkForm::SetSinglePanel() {
    statusBar_->SetPanels({TStatusPanel{50, {}, false}});
}

void TAzimarkForm::BuildSitePanels() {
    std::vector<TStatusPanel> panels;
    for (int i = 0; i < CurrentSites().GetEnabledCount(); ++i)
        panels.push_back(TStatusPanel{50, {}, true});
    if (trackView_.Any())
        panels.push_back(TStatusPanel{150, {}, true}); // the track's course and speed
    panels.push_back(TStatusPanel{50, {}, true});      // the message panel
    statusBar_->SetPanels(std::move(panels));
}

void TAzimarkForm::UpdateSitePanel(const sites::TSite& site) {
    const int index = CurrentSites().SiteIndex(&site);
    if (index < 0 || index + 1 >= static_cast<int>(statusBar_->Panels().size()))
        statusBar_->update();
    else
        statusBar_->UpdatePanel(index);
}

void TAzimarkForm::SetMessagePanel(const QString& text) {
    auto& panels = statusBar_->Panels();
    if (panels.size() < 2 || panels.back().Text == text)
        return;
    panels.back().Text = text;
    statusBar_->update();
}

QString TAzimarkForm::MessagePanelText() const {
    const auto& panels = statusBar_->Panels();
    return panels.size() < 2 ? QString() : panels.back().Text;
}

void TAzimarkForm::StatusBarDrawPanel(QPainter& canvas, int index, const QRect& rect) {
    QFont font = canvas.font();
    font.setPointSize(8);
    const int count = static_cast<int>(statusBar_->Panels().size());
    if (index == count - 1) {
        canvas.setFont(font);
        canvas.drawText(rect.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        statusBar_->Panels().back().Text);
        return;
    }
    if (trackView_.Any() && index == count - 2 && index >= CurrentSites().GetEnabledCount()) {
        canvas.setFont(font);
        canvas.drawText(rect.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        platform::fromCp1252(TrackStatus()));
        return;
    }
    sites::TSite* site = CurrentSites().SiteWithIndex(index);
    if (!site)
        return;
    const cycle::TPanelLook look = SitePanelLook(index);
    font.setBold(look.Style == cycle::PanelStyle::Bold);
    font.setItalic(look.Style == cycle::PanelStyle::Italic);
    font.setStrikeOut(look.Style == cycle::PanelStyle::StrikeOut);
    canvas.setFont(font);
    // The site's own colour, on a chip where the desktop's theme would swallow it.
    DrawReadableText(canvas, rect, statusBar_->LaidOutText(QString::fromStdString(look.Text), font),
                     sites::ToQColor(site->Colour()),
                     statusBar_->palette().color(QPalette::Window));
}

cycle::TPanelLook TAzimarkForm::SitePanelLook(int index) const {
    const sites::TSite* site = CurrentSites().SiteWithIndex(index);
    if (!site)
        return {};
    if (playback_)
        return {}; // replayed sites: the normal style, no text
    // Italic only while the line of the earlier bearing is still shown.
    const bool noBearingShown =
        site->NoBearing() && site->DisplayState() != sites::TDisplayState::None;
    cycle::TPanelLook look = cycle::SitePanel(
        {site->Bearing(), site->Signal(), noBearingShown, site->MissedPolls(), !site->LinkUp()},
        false);
    // A site that moves without a current position: its bearings are left out of the fix.
    if (!site->PositionCurrent())
        look.Text = look.Text.empty() ? std::string(sites::GpsStateText(site->GpsState()))
                                      : look.Text + " " + sites::GpsStateText(site->GpsState());
    return look;
}

// ---- timers -----------------------------------------------------------------------------------

void TAzimarkForm::CheckTimerTimer() {
    if (playback_) {
        // A replay playing in real time: its bearings grey and drop with age as live ones do.
        CurrentSites().CheckSites();
        return;
    }
    const int down = sites_->CheckSites();
    if (soundAlert_.Start(down))
        SoundTimer.start(soundAlert_.Interval());
    CheckFrequencies();
}

void TAzimarkForm::SoundTimerTimer() {
    if (auto file = soundAlert_.Tick(sites_->GetSitesDown()))
        PlaySound(fromBytes(*file));
    if (!soundAlert_.Active())
        SoundTimer.stop();
}

// ---- site messages ----------------------------------------------------------------------------

platform::LResult TAzimarkForm::MainWindowMessage(unsigned msg, platform::WParam w,
                                                  platform::LParam) {
    switch (msg) {
    case platform::WM_NEW_BEARING:
        if (sites::TSite* site = sites_->SiteFromMessage(w))
            NewBearing(*site);
        return 1;
    case platform::WM_NO_BEARING:
        if (sites::TSite* site = sites_->SiteFromMessage(w))
            NoBearing(*site);
        return 1;
    case platform::WM_DF_PANEL:
        if (sites::TSite* site = sites_->SiteFromMessage(w))
            sites_->PanelMessage(*site, site->LastPanelFrame());
        return 1;
    case platform::WM_DF_PARAMS:
        if (sites::TSite* site = sites_->SiteFromMessage(w))
            sites_->ParamMessage(*site, site->LastParamFrame());
        return 1;
    case platform::WM_RX_FREQUENCY:
        if (sites::TSite* site = sites_->SiteFromMessage(w))
            RxFrequencyReported(*site);
        return 1;
    case platform::WM_FREQ_CONFIRMED:
        FrequencyConfirmed();
        return 1;
    default:
        return 0;
    }
}

void TAzimarkForm::NewBearing(sites::TSite& site) {
    if (playback_)
        return; // the live sites are out of the picture while a replay is shown
    // A bearing measured before the site took up the new channel belongs to the old one: it
    // is neither logged nor recorded under the new channel and does not hold the scan there.
    if (!site.OnNewChannel(engine_->PollCycles)) {
        UpdateSitePanel(site);
        return;
    }
    channelControl_.BearingArrived(ScanNow());
    SyncScanTimers();
    if (site.IPEnabled() && RunBtn->isChecked()) {
        sites_->SetBearing(site, site.Bearing(), site.Signal());
        sites_->EstimateSoon();
    }
    WriteBearingRecords(site);
    FeedTrack(site);
    UpdateSitePanel(site);
}

void TAzimarkForm::NoBearing(sites::TSite& site) {
    if (site.Enabled()) {
        if (site.DisplayState() != sites::TDisplayState::None)
            site.SetNoBearing(true);
        else if (!site.IsDown())
            // The message also comes when the line of a site declared down expires; that must
            // not make the site look up ("Normal") and silence its alert.
            site.MarkUp();
    }
    UpdateSitePanel(site);
}

// ---- the mouse on the map ---------------------------------------------------------------------

bool TAzimarkForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == VirtualBearingEdit && event->type() == QEvent::KeyPress &&
        VirtualEditKeyDown(static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == ScrollBox1->viewport() && event->type() == QEvent::Resize)
        FollowFirstView(QEvent::Resize);
    if (watched == mapView_->Map()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            MapImageMouseDown(static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseButtonRelease:
            MapImageMouseUp(static_cast<QMouseEvent*>(event));
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TAzimarkForm::MapImageMouseMove(QPoint pos) {
    geo::TMap* map = mapView_->Map();
    if (!map->HasPicture()) {
        LatLongDisp->clear();
        return;
    }
    const geo::TLocation where = map->ScreenToMap(pos);
    LatLongDisp->setText(fromBytes(cycle::PositionText(where, options_.DISPMIN)));
    if (PickMode && siteEditor_->isVisible()) {
        siteEditor_->ShowLocation(where);
        return;
    }
    if (DraggingVirtualSite) {
        CurrentSites().SetVirtualSiteLocation(*DraggingVirtualSite, where);
        return;
    }
    if (DraggingSite && siteEditor_->isVisible() && siteEditor_->ShownSite() == DraggingSite) {
        siteEditor_->ShowLocation(where);
        SetMessagePanel(fromBytes(DraggingSite->Name()));
        return;
    }
    if (DraggingSite) {
        sites_->SetSiteLocation(*DraggingSite, where);
        SetMessagePanel(fromBytes(DraggingSite->Name()));
        return;
    }
    if (sites::TSite* site = sites_->PtInSite(pos.x(), pos.y())) {
        SetMessagePanel(fromBytes(site->Name()));
        if (mode_ == cycle::Mode::Off)
            map->setCursor(Qt::CrossCursor);
    } else if (CurrentSites().PtInVirtualSite(pos.x(), pos.y())) {
        SetMessagePanel({});
        map->setCursor(Qt::CrossCursor);
    } else {
        SetMessagePanel({});
        map->unsetCursor();
    }
}

void TAzimarkForm::MapImageMouseDown(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    sites::TSites& shown = CurrentSites();
    sites::TSite* site = shown.PtInSite(pos.x(), pos.y());
    sites::TVirtualSite* virtualSite = shown.PtInVirtualSite(pos.x(), pos.y());
    if (event->button() == Qt::RightButton) {
        SelectedSite = site;
        shown.SelectVirtualSite(virtualSite);
        return; // the pop-up follows from the context-menu request
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (playback_) {
        // A replayed site is neither dragged nor edited; virtual sites are.
        shown.SelectVirtualSite(virtualSite);
        if (virtualSite) {
            mapView_->Map()->setCursor(Qt::CrossCursor);
            DraggingVirtualSite = virtualSite;
        }
        return;
    }
    if (PickMode) {
        // The new site goes where the button was pressed.
        if (mapView_->Map()->HasPicture() && siteEditor_->isVisible())
            siteEditor_->ShowLocation(mapView_->Map()->ScreenToMap(pos));
        PickMode = false;
        mapView_->Map()->unsetCursor();
        return;
    }
    // Every left click deselects the virtual site selected before (a later Delete must not
    // remove one the operator has left); one under the pointer is selected and dragged.
    sites_->SelectVirtualSite(site ? nullptr : virtualSite);
    if (virtualSite && !site) {
        mapView_->Map()->setCursor(Qt::CrossCursor);
        DraggingVirtualSite = virtualSite;
        return;
    }
    if (!site)
        return;
    SelectedSite = site;
    const std::uint32_t now = platform::tickCount();
    const auto doubleClick =
        static_cast<std::uint32_t>(QApplication::styleHints()->mouseDoubleClickInterval());
    if (platform::ticksBetween(lastClickTime_, now) > doubleClick) {
        // A single click: in Off mode, and while the site editor is not locked, the site can be
        // dragged to a new position.
        if (mode_ == cycle::Mode::Off && siteEditor_->isVisible()) {
            if (siteEditor_->ShowSite(site)) {
                DraggingSite = site;
                mapView_->Map()->setCursor(Qt::CrossCursor);
            }
        } else if (mode_ == cycle::Mode::Off && !IsLocked(options_.SITECHECK)) {
            DraggingSite = site;
            mapView_->Map()->setCursor(Qt::CrossCursor);
        }
        lastClickTime_ = now;
        return;
    }
    // A double click: the site editor on the site (Off), or its calibration (Run, Hold).
    if (mode_ == cycle::Mode::Off) {
        if (!siteEditor_->isVisible())
            ShowSiteEditorExecute();
        if (siteEditor_->isVisible())
            siteEditor_->ShowSite(site);
    } else {
        Calibrate1Click();
    }
}

void TAzimarkForm::MapImageMouseUp(QMouseEvent* event) {
    if (DraggingVirtualSite) {
        DraggingVirtualSite = nullptr;
        mapView_->Map()->unsetCursor();
        SaveSettings();
        return;
    }
    if (!DraggingSite)
        return;
    geo::TMap* map = mapView_->Map();
    if (map->HasPicture())
        sites_->SetSiteLocation(*DraggingSite, map->ScreenToMap(event->position().toPoint()));
    DraggingSite = nullptr;
    map->unsetCursor();
    SaveSettings(); // the site's new position is kept at once
}

void TAzimarkForm::MapPopupPopup(QPoint pos) {
    mapView_->SetZoomCentre(pos);
    popupPoint_ = pos;
    sites::TSites& shown = CurrentSites();
    sites::TSite* site = shown.PtInSite(pos.x(), pos.y());
    sites::TVirtualSite* virtualSite = site ? nullptr : shown.PtInVirtualSite(pos.x(), pos.y());
    SelectedSite = site;
    shown.SelectVirtualSite(virtualSite);
    // Over a site: Disable; in Off the Site Editor, in Run or Hold Calibrate unless the site is
    // down. Over a virtual site: only Set Bearing. Over nothing: only Add Virtual Site.
    AddVirtualSite1->setVisible(!site && !virtualSite);
    EditBearing1->setVisible(virtualSite != nullptr);
    Disable1->setVisible(site != nullptr);
    SiteEditor2->setVisible(site && mode_ == cycle::Mode::Off && !playback_);
    Calibrate1->setVisible(site && mode_ != cycle::Mode::Off && !site->IsDown() && !playback_);
    MapPopup->popup(mapView_->Map()->mapToGlobal(pos));
}

void TAzimarkForm::Disable1Click() {
    if (!SelectedSite)
        return;
    if (playback_) {
        // Through the site's toggle button, so that button and site agree; the replay's
        // collection is never saved.
        const auto& list = playback_->Sites().Sites();
        for (std::size_t i = 0; i < list.size() && i < playback_->SiteButtons.size(); ++i)
            if (list[i].get() == SelectedSite)
                playback_->SiteButtons[i]->setChecked(false);
        return;
    }
    CurrentSites().DisableSite(*SelectedSite);
    if (siteEditor_->isVisible() && siteEditor_->ShownSite() == SelectedSite)
        siteEditor_->Enable->setChecked(false);
    auto& panels = statusBar_->Panels();
    if (panels.size() > 1) {
        panels.erase(panels.begin());
        statusBar_->update();
    }
    SaveSettings();
}

} // namespace azimark
