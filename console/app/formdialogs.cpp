// The main window's side of the dialogs: the site editor with placing and dragging on the
// map, the channel editor, the DF settings and calibration dialogs, and the virtual sites'
// pop-up items, mouse handling and bearing entry box.
#include "azimarkform.h"

#include "channelform.h"
#include "dfdialog.h"
#include "freqselectform.h"
#include "siteeditor.h"

#include "controls/floatintedit.h"
#include "platform/cp1252.h"
#include "platform/prompts.h"
#include "transport/zcomm.h"

#include <QAction>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QToolBar>
#include <QToolButton>

namespace azimark {

void TAzimarkForm::CreateDialogs() {
    connect(SiteEditor, &QAction::triggered, this, &TAzimarkForm::ShowSiteEditorExecute);
    connect(SiteEditor2, &QAction::triggered, this, &TAzimarkForm::ShowSiteEditorExecute);
    connect(Channels1, &QAction::triggered, this, &TAzimarkForm::Channels1Click);
    connect(DFSettings1, &QAction::triggered, this, &TAzimarkForm::DFSettings1Click);
    connect(Calibrate1, &QAction::triggered, this, &TAzimarkForm::Calibrate1Click);
    connect(Tune1, &QAction::triggered, this, &TAzimarkForm::Tune1Click);
    freqSelect_ = new dialogs::TFreqSelectForm(this);
    freqSelect_->OnApply = [this](std::unique_ptr<channels::TChannel> channel) {
        // Every channel of that frequency is checked and selected, or the temporary one tuned.
        channelControl_.SelectByFrequency(std::move(channel), ScanNow());
        SyncChannelMenu();
        SyncScanTimers();
    };
    connect(AddVirtualSite1, &QAction::triggered, this, &TAzimarkForm::AddVirtualSite1Click);
    connect(EditBearing1, &QAction::triggered, this, &TAzimarkForm::EditBearing1Click);

    siteEditor_ = new dialogs::TSiteEditor(this);
    siteEditor_->OnPlaceSite = [this](sites::TSite&) {
        PickMode = true;
        mapView_->Map()->setCursor(Qt::CrossCursor);
    };
    siteEditor_->OnPlacingEnded = [this] {
        PickMode = false;
        mapView_->Map()->unsetCursor();
    };
    siteEditor_->OnRequestParameters = [this](sites::TSite& site) {
        engine_->SendDFSetting(engine_->ParameterSettingsCmd, site);
    };
    siteEditor_->OnSiteDeleted = [this](sites::TSite* site) {
        if (SelectedSite == site)
            SelectedSite = nullptr;
        if (DraggingSite == site)
            DraggingSite = nullptr;
    };
    siteEditor_->OnEditingEnded = [this](const std::vector<sites::TSite*>& edited) {
        SiteEditorClosed(edited);
    };

    // The virtual sites' bearing entry box, in the map's scrolling box.
    VirtualBearingEdit = new controls::TIntEdit(mapView_->Map());
    VirtualBearingEdit->setObjectName(QStringLiteral("BearingEdit"));
    VirtualBearingEdit->SetMinValue(0);
    VirtualBearingEdit->SetMaxValue(359);
    VirtualBearingEdit->SetAlignment(controls::ALIGNTYPE::CENTER);
    VirtualBearingEdit->resize(sites::kVirtualEditWidth, sites::kVirtualEditHeight);
    VirtualBearingEdit->hide();
    VirtualBearingEdit->installEventFilter(this);
    sites_->OnBearingEntry = [this](sites::TVirtualSite& v) { ShowBearingEntry(v); };
}

void TAzimarkForm::ShowBearingEntry(sites::TVirtualSite& v) {
    bearingEntrySite_ = &v;
    VirtualBearingEdit->SetValue(v.EntryValue());
    VirtualBearingEdit->move(v.EditPosition());
    VirtualBearingEdit->show();
    VirtualBearingEdit->raise();
    VirtualBearingEdit->setFocus();
    VirtualBearingEdit->selectAll();
}

void TAzimarkForm::HideBearingEntry() {
    bearingEntrySite_ = nullptr;
    VirtualBearingEdit->hide();
}

dialogs::TSiteEditor& TAzimarkForm::SiteEditorForm() {
    return *siteEditor_;
}

bool TAzimarkForm::VirtualEditKeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    sites::TVirtualSite* v = bearingEntrySite_;
    // The site may be gone since the box opened.
    sites::TSites& shown = CurrentSites();
    const auto& list = shown.VirtualSites();
    if (v && std::any_of(list.begin(), list.end(), [v](const auto& p) { return p.get() == v; }))
        shown.VirtualBearingEntered(*v, VirtualBearingEdit->GetValue());
    VirtualBearingEdit->hide();
    bearingEntrySite_ = nullptr;
    mapView_->Map()->setFocus();
    return true;
}

// ---- the site editor ----------------------------------------------------------------------------

void TAzimarkForm::ShowSiteEditorExecute() {
    if (!AdminCheck(options_.SITECHECK))
        return;
    RunBtn->setEnabled(false);
    HoldBtn->setEnabled(false);
    siteEditor_->SetDisplayChoice(options_.DISPMIN);
    siteEditor_->Load(*sites_);
    siteEditor_->show();
    siteEditor_->raise();
}

void TAzimarkForm::SiteEditorClosed(const std::vector<sites::TSite*>& edited) {
    PickMode = false;
    mapView_->Map()->unsetCursor();
    RunBtn->setEnabled(true);
    HoldBtn->setEnabled(true);
    // The first contact again, for the edited sites only.
    for (QAction* a : findChild<QToolBar*>(QStringLiteral("ToolBar"))->actions())
        if (a->property("modemButton").toBool())
            a->setVisible(sites_->ScanSitesForModem());
    sites_->ConnectIPSites();
    for (sites::TSite* site : edited) {
        if (!site->Enabled())
            continue;
        if (!site->IPEnabled())
            engine_->SendDFSetting(engine_->AutoDataOutputCmd, *site);
        engine_->SendDFSetting(engine_->CheckHardwareCmd, *site);
        engine_->SendDFSetting(engine_->CheckSoftwareCmd, *site);
    }
    SaveSettings();
}

// ---- frequency selector -----------------------------------------------------------------------

void TAzimarkForm::Tune1Click() {
    freqSelectShown_ = channelControl_.TunedChannel;
    freqSelect_->ShowChannel(channelControl_.TunedChannel ? channelControl_.TunedChannel
                                                          : channelControl_.SelectedChannel);
    freqSelect_->show();
    freqSelect_->raise();
}

// ---- channels -----------------------------------------------------------------------------------

void TAzimarkForm::Channels1Click() {
    if (!AdminCheck(options_.CHANCHECK))
        return;
    dialogs::TChannelForm dlg(this);
    for (std::size_t i = 0; i < channelControl_.Count() && i < dialogs::kChannelRows; ++i) {
        const channels::TChannel& channel = channelControl_.At(i);
        const int row = static_cast<int>(i);
        dlg.SetFrequency(row, channel.Frequency);
        dlg.SetName(row, platform::fromCp1252(channel.Name));
        dlg.SetDisabled(row, !channel.Enabled);
    }
    if (RunChannelDialog ? !RunChannelDialog(dlg) : dlg.exec() != QDialog::Accepted)
        return;
    // The list rebuilt from the rows (antenna from the frequency), the selection kept on the
    // selected frequency, the priority channel found again, the menu rebuilt.
    channelControl_.ApplyEditor(dlg.Rows(), ScanNow());
    BuildChannelMenu();
    SyncChannelMenu();
    SyncScanTimers();
    SaveSettings();
}

// ---- DF settings and calibration ----------------------------------------------------------------

void TAzimarkForm::DFSettings1Click() {
    // The check asks for the password and shows a refusal itself.
    if (!AdminCheck(options_.DFCHECK))
        return;
    // The port afresh, then the network sites; the dialog only when something can be reached.
    if (engine_->PollCom.Connected())
        engine_->ClosePort();
    QThread::msleep(100);
    bool reachable = false;
    if (sites_->GetNeedCom() && engine_->EnsurePortOpen()) {
        engine_->PollCom.PurgeCommPort(transport::PURGE_TXABORT | transport::PURGE_RXABORT |
                                       transport::PURGE_TXCLEAR | transport::PURGE_RXCLEAR);
        QThread::msleep(50);
        reachable = true;
    }
    reachable = sites_->ConnectIPSites() || reachable;
    if (reachable) {
        dialogs::TDFDialog dlg(*sites_, *engine_, this);
        dlg.LoadSites();
        if (RunDFDialog)
            RunDFDialog(dlg);
        else
            dlg.exec();
        // The links go before the dialog: nothing queued for it is answered afterwards.
        sites_->CloseIPSites();
        engine_->ClosePort();
        return;
    }
    sites_->CloseIPSites();
    engine_->ClosePort();
}

void TAzimarkForm::Calibrate1Click() {
    if (!SelectedSite || !AdminCheck(options_.CALCHECK))
        return;
    engine_->PollTimer.start();
    dialogs::TCalibrateDlg dlg(*SelectedSite, *engine_, this);
    if (RunCalibrateDialog)
        RunCalibrateDialog(dlg);
    else
        dlg.exec();
}

// ---- virtual sites ------------------------------------------------------------------------------

// Virtual sites belong to the collection shown: during a replay they are the replay's and go
// with it (the settings keep only the live ones).
void TAzimarkForm::AddVirtualSite1Click() {
    sites::TSites& shown = CurrentSites();
    if (!shown.Map())
        return;
    shown.NewVirtualSite(popupPoint_.x(), popupPoint_.y());
    SaveSettings();
}

void TAzimarkForm::EditBearing1Click() {
    sites::TSites& shown = CurrentSites();
    if (sites::TVirtualSite* v = shown.SelectedVirtualSite())
        shown.SetBearingEntry(*v);
}

} // namespace azimark
