// TAzimarkForm: the administrator lock, the options dialog, the file manager and the
// communications view.
#include "azimarkform.h"

#include "fieldviewpage.h"
#include "filemanagerdlg.h"
#include "optionsdlg.h"
#include "password2.h"
#include "platform/programhome.h"
#include "platform/prompts.h"
#include "playbackform.h"
#include "viewcomm.h"

#include <QAction>

namespace azimark {

void TAzimarkForm::CreateOptionDialogs() {
    AskPassword = [this](const options::TPasswordRequest& request) {
        return azoptforms::TPassword2::Ask(this, request);
    };
    passwordCheck_.AskPassword = [this](const options::TPasswordRequest& request) {
        return AskPassword(request);
    };
    RunOptionsDialog = [](azoptforms::TOptions& dialog) { return dialog.exec(); };
    RunFileManagerDialog = [](azoptforms::TFileManagerDialog& dialog) { return dialog.exec(); };

    // Every frame written and every reply assembled goes to the communications log, whether
    // its window is shown or not.
    engine_->PollCom.CommView = &commLog_;
    sites_->SetCommView(&commLog_);

    fileManager_ = new azoptforms::TFileManagerDialog(platform::programHome(), this);
    fileManager_->FilesInUse = [this] {
        // Today's logs (written to whenever a line comes), the recording being written and
        // the one open in the Playback window.
        const QDate today = QDate::currentDate();
        std::vector<QString> files{bearingLog_.FileName(today), eventLog_.FileName(today)};
        if (recorder_.IsOpen())
            files.push_back(recorder_.FileName());
        if (playback_ && playback_->Replay().IsOpen())
            files.push_back(playback_->Replay().Path());
        return files;
    };
    viewComm_ = new azoptforms::TViewCommForm(commLog_, this);
    viewComm_->OnFormClose = [this] { DisplayCommunicationsData1->setChecked(false); };
    viewComm_->OnFormKeyDown = [this](QKeyEvent* event) { FormKeyDown(event); };
}

void TAzimarkForm::ReleaseCommLog() {
    // The sites and the engine let go of the communications log, and its view goes before it.
    engine_->PollCom.CommView = nullptr;
    sites_->SetCommView(nullptr);
    delete viewComm_;
    viewComm_ = nullptr;
}

void TAzimarkForm::TakeStoredPassword() {
    // The console keeps only the hashed form from here on; the next write stores it. A damaged
    // one stays as it is (the lock with it) and is told at once, also on standard error.
    options_.LOWVALUE = options::NormaliseStoredForm(options_.LOWVALUE, &passwordMigrated_);
    if (options::IsDamagedHashForm(options_.LOWVALUE))
        platform::ask(options::kPasswordErrorCaption, options::kStoredPasswordDamaged,
                      platform::Buttons::Ok, platform::Icon::Error);
}

bool TAzimarkForm::IsLocked(int protectFlag) const {
    return protectFlag != 0 && !options_.LOWVALUE.empty();
}

bool TAzimarkForm::AdminCheck(int protectFlag) {
    return passwordCheck_.Check(options_.LOWVALUE, protectFlag) == options::TCheckResult::Passed;
}

void TAzimarkForm::Options1Click() {
    // The options dialog is always protected while a password is set.
    if (!AdminCheck(1))
        return;
    const QDir sounds(platform::programHome().filePath(QStringLiteral("sounds")));
    options::TOptionsInput input;
    input.Options = options_;
    input.ChannelNames = channelControl_.Names();
    input.VirtualColour = sites_->VirtualColour;
    input.VirtualWidth = sites_->VirtualLineWidth;
    options::TOptionsModel model;
    model.Fill(input, sounds);

    azoptforms::TOptions dialog(this);
    dialog.SoundsFolder = sounds;
    dialog.PlaySound = PlaySound;
    dialog.AskPassword = AskPassword;
    dialog.Load(model);
    auto* fieldView = new azoptforms::TFieldViewPage;
    fieldView->Load(fieldViewSettings_);
    dialog.PageControl1->addTab(fieldView, QStringLiteral("Field View"));
    if (RunOptionsDialog(dialog) != QDialog::Accepted)
        return; // Cancel: nothing changes, not even a password set or cleared meanwhile

    const options::TOptionsResult r = dialog.Model().Apply(input, sounds);
    options_ = r.Options;
    // Poll and reply times, the missed-poll limit, display times, standard deviation and the
    // coordinate form; the lock and its flags are in options_ now.
    ApplyOptions();
    soundAlert_.SOUNDALERT = options_.SOUNDALERT;
    soundAlert_.ONESOUNDINTERVAL = options_.ONESOUNDINTERVAL;
    soundAlert_.TWOSOUNDINTERVAL = options_.TWOSOUNDINTERVAL;
    soundAlert_.ONEDOWNSOUND = options_.ONEDOWNSOUND;
    soundAlert_.TWODOWNSOUND = options_.TWODOWNSOUND;
    // The priority channel is enabled, and its timing starts again with the new interval.
    if (r.PriorityChannel >= 0 && r.PriorityChannel < static_cast<int>(channelControl_.Count())) {
        channels::TChannel& ch = channelControl_.At(static_cast<std::size_t>(r.PriorityChannel));
        channelControl_.PriorityChannel = &ch;
        if (!ch.Enabled) {
            ch.Enabled = true;
            BuildChannelMenu();
            SyncChannelMenu();
        }
    } else {
        channelControl_.PriorityChannel = nullptr;
    }
    channelControl_.PriorityTimer.interval =
        static_cast<std::uint32_t>(std::max(0, options_.PRINTERVAL));
    if (channelControl_.PriorityTimer.enabled)
        channelControl_.PriorityTimer.Restart(ScanNow());
    SyncScanTimers();
    // Playback recording is read from options_ when recording starts; the virtual sites last.
    sites_->SetVirtualSiteColor(r.VirtualColour);
    sites_->SetVirtualSiteLineWidth(r.VirtualWidth);
    mapView_->Map()->update();
    if (const webview::TFieldViewSettings taken = fieldView->Settings();
        !(taken == fieldViewSettings_)) {
        fieldViewSettings_ = taken;
        ApplyFieldView(true);
    }
    SaveSettings();
}

void TAzimarkForm::F1Click() {
    RunFileManagerDialog(*fileManager_);
}

void TAzimarkForm::DisplayCommunicationsData1Click() {
    viewComm_->show();
    viewComm_->raise();
    DisplayCommunicationsData1->setChecked(true);
}

} // namespace azimark
