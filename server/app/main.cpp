// AzimarkServer: shares the serially attached DF unit of a site with the network's clients.
//
//   AzimarkServer [--home DIR]
//
// The settings file AzimarkServer.ini lives in the home (beside the program unless --home
// says otherwise). SIGTERM and SIGINT quit as the Quit button does. Without a display the
// program runs on the offscreen platform.
#include "mainform.h"

#include "platform/commandline.h"
#include "platform/programhome.h"
#include "platform/widgetprompts.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    platform::CommandLine cmd("AzimarkServer",
                              "Shares the serially attached DF unit of a site, and its receiver, "
                              "with the network's clients over TCP. Settings: AzimarkServer.ini "
                              "in the home.");
    cmd.addHomeOption();
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    platform::useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName("AzimarkServer");
    QApplication::setApplicationDisplayName("Azimark Server");
    QApplication::setApplicationVersion(platform::suiteVersion());
    QApplication::setQuitOnLastWindowClosed(false);
    platform::MessageBoxPrompts prompts;
    platform::ScopedPromptService usePrompts(prompts);

    server::TForm1 form;
    platform::TerminationSignals onSignal([&form](int) { form.QuitClick(); });
    form.show();
    return app.exec();
}
