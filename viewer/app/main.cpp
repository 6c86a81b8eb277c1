// Ledgerly: shows a bearing log of the tracking console, newest line first, and prints it.
//
//   Ledgerly [--home DIR]
//
// Today's log (log/<year><month><day>.log in the home) opens by itself when it exists.
// SIGTERM and SIGINT close the window as Exit does, which deletes the working copy.
#include "ledgerlyform.h"

#include "platform/commandline.h"
#include "platform/desktopprogram.h"


int main(int argc, char** argv) {
    platform::CommandLine cmd(
        QStringLiteral("Ledgerly"),
        QStringLiteral("Shows a bearing log of the tracking console, newest line first, and "
                       "prints it. Today's log in the home's \"log\" folder opens by itself."));
    cmd.addHomeOption();
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    platform::DesktopProgram program(argc, argv, QStringLiteral("Ledgerly"));
    viewer::TLedgerlyForm form;
    program.setMainWindow(&form);
    form.show();
    return program.exec();
}
