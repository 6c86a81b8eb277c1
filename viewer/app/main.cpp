// Ledgerly: shows a bearing log of the tracking console, newest line first, and prints it.
//
//   Ledgerly [--home DIR]
//
// Today's log (log/<year><month><day>.log in the home) opens by itself when it exists.
// SIGTERM and SIGINT close the window as Exit does, which deletes the working copy.
#include "ledgerlyform.h"

#include "platform/commandline.h"
#include "platform/programhome.h"
#include "platform/widgetprompts.h"

#include <QApplication>

int main(int argc, char** argv) {
    platform::CommandLine cmd(
        QStringLiteral("Ledgerly"),
        QStringLiteral("Shows a bearing log of the tracking console, newest line first, and "
                       "prints it. Today's log in the home's \"log\" folder opens by itself."));
    cmd.addHomeOption();
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ledgerly"));
    QApplication::setApplicationVersion(platform::suiteVersion());

    platform::MessageBoxPrompts prompts;
    platform::ScopedPromptService usePrompts(prompts);
    platform::DialogFileChooser dialogs;
    platform::ScopedFileChooser useDialogs(dialogs);

    viewer::TLedgerlyForm form;
    prompts.setParent(&form);
    dialogs.setParent(&form);
    platform::TerminationSignals onSignal([&form](int) { form.close(); });
    form.show();
    return app.exec();
}
