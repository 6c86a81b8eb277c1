// Ledgerly: shows a bearing log of the tracking console, newest line first, and prints it.
//
//   Ledgerly [--home DIR] [LOG]
//
// The log named on the command line opens at start; without one, today's log
// (log/<year><month><day>.log in the home) opens by itself when it exists.
// SIGTERM and SIGINT close the window as Exit does, which deletes the working copy.
#include "ledgerlyform.h"

#include "platform/commandline.h"
#include "platform/desktopprogram.h"

#include <QFileInfo>

int main(int argc, char** argv) {
    platform::CommandLine cmd(
        QStringLiteral("Ledgerly"),
        QStringLiteral("Shows a bearing log of the tracking console, newest line first, and "
                       "prints it. Today's log in the home's \"log\" folder opens by itself."));
    cmd.addHomeOption();
    cmd.addPositional(QStringLiteral("LOG"),
                      QStringLiteral("A bearing log to open instead of today's."),
                      platform::Arity::Optional);
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    const QString log = cmd.positional(QStringLiteral("LOG"));
    platform::DesktopProgram program(argc, argv, QStringLiteral("Ledgerly"));
    viewer::TLedgerlyForm form;
    program.setMainWindow(&form);
    form.show();
    if (!log.isEmpty()) {
        form.FileTimer().stop(); // today's log is not opened over it
        form.OpenLog(QFileInfo(log).absoluteFilePath());
    }
    return program.exec();
}
