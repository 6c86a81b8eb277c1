// AzimarkServer: shares the serially attached DF unit of a site with the network's clients.
//
//   AzimarkServer [--home DIR]
//
// The settings file AzimarkServer.ini lives in the home (beside the program unless --home
// says otherwise). SIGTERM and SIGINT quit as the Quit button does. Without a display the
// program runs on the offscreen platform.
#include "mainform.h"

#include "platform/programhome.h"
#include "platform/widgetprompts.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("AzimarkServer");
    QApplication::setApplicationDisplayName("Azimark Server");
    QApplication::setApplicationVersion("1.0.0");
    QApplication::setQuitOnLastWindowClosed(false);
    if (!platform::initProgramHome()) {
        std::fprintf(stderr, "AzimarkServer: the --home folder cannot be used\n");
        return 2;
    }
    platform::MessageBoxPrompts prompts;
    platform::ScopedPromptService usePrompts(prompts);

    server::TForm1 form;
    platform::TerminationSignals onSignal([&form](int) { form.QuitClick(); });
    form.show();
    return app.exec();
}
