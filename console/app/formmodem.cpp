// The modem button of the main window: dial-up of the modem sites before polling, hanging the
// modems up when the button is released, and at close while the links are up.
#include "azimarkform.h"

#include "platform/prompts.h"
#include "pollcom/modemconnectdialog.h"

#include <QToolButton>

#include <cstdio>

namespace azimark {

void TAzimarkForm::ModemButtonClick() {
    pollcom::TPollCom& com = engine_->PollCom;
    if (ModemButton->isChecked()) {
        ModemButton->setToolTip(QStringLiteral("Disconnect"));
        const bool dialled = sites_->ConnectModems(
            com, [this](pollcom::TModemConnect& dialog) { ShowModemConnectDialog(dialog, this); },
            ModemClock);
        if (!dialled) {
            // No modem was called: the button must not claim links that are not there.
            platform::ask(pollcom::kModemErrorCaption,
                          "The serial port could not be opened to call the modems.",
                          platform::Buttons::Ok, platform::Icon::Error);
            ModemButton->setChecked(false);
            ModemButton->setToolTip(QStringLiteral("Connect"));
        }
        return;
    }
    // Released: nothing is sent unless the operator confirms.
    if (platform::ask(pollcom::kHangUpCaption, pollcom::kHangUpQuestion, platform::Buttons::YesNo,
                      platform::Icon::Question) != platform::Answer::Yes) {
        ModemButton->setChecked(true);
        return;
    }
    ModemButton->setToolTip(QStringLiteral("Connect"));
    // The line is the modems' alone during the escape's guard times: polling is held first
    // (the button is locked in Run, so this is a safeguard).
    if (mode_ == cycle::Mode::Run)
        HoldBtnClick();
    if (const char* failure = pollcom::HangUpFailureText(HangUpModemLinks()))
        platform::ask(pollcom::kHangUpCaption, failure, platform::Buttons::Ok,
                      platform::Icon::Warning);
}

pollcom::HangUpResult TAzimarkForm::HangUpModemLinks() {
    // The modem sites' commands still waiting would only time out once the links are down.
    // The hang-up itself stops the line's worker while it has the port, so nothing else
    // reaches the line during the escape's guard times.
    for (sites::TSite* site : sites_->ModemSites())
        engine_->PollCom.RemoveSiteCommands(site->DFAddress(), site->RXAddress());
    const pollcom::HangUpResult result = pollcom::HangUpModems(engine_->PollCom, HangUpTiming);
    sites_->ClearModemReady();
    return result;
}

void TAzimarkForm::HangUpModemsAtClose() {
    if (!ModemButton->isChecked())
        return;
    ModemButton->setChecked(false);
    ModemButton->setToolTip(QStringLiteral("Connect"));
    // The console is going: no box that would hold the close up, the message goes to the log.
    if (const char* failure = pollcom::HangUpFailureText(HangUpModemLinks()))
        std::fprintf(stderr, "Azimark: %s\n", failure);
}

} // namespace azimark
