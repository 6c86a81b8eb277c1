// Azimark: the tracking console of the DF suite.
//
//   Azimark [--home DIR] [--run]
//
// The settings file Azimark.INI and the folders log/, Map/ and sounds/ live in the home
// (beside the program unless --home says otherwise). --run enters Run mode once the window
// has made its first contact with the sites, for unattended stations. SIGTERM and SIGINT
// close the window as its Exit command does, settings written. Without a display the program
// runs on the offscreen platform.
#include "azimarkform.h"

#include "platform/commandline.h"
#include "platform/programhome.h"
#include "platform/widgetprompts.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    platform::CommandLine cmd(QStringLiteral("Azimark"),
                              QStringLiteral("Tracking console of the DF suite: polls the "
                                             "direction finders, draws their bearings over the "
                                             "map and fixes the transmitter."));
    cmd.addHomeOption();
    cmd.addFlag({QStringLiteral("run")}, QStringLiteral("Enter Run mode after start-up."));
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;

    const bool headless = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
                          qEnvironmentVariableIsEmpty("DISPLAY") &&
                          qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (headless)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Azimark"));
    QApplication::setApplicationVersion(platform::suiteVersion());
    if (headless)
        std::fprintf(stderr, "Azimark: no display, running offscreen\n");

    platform::MessageBoxPrompts prompts;
    platform::ScopedPromptService usePrompts(prompts);
    platform::DialogFileChooser dialogs;
    platform::ScopedFileChooser useDialogs(dialogs);

    azimark::TAzimarkForm form;
    // As an operator would press Run once the window has made its first contact.
    form.RunAfterFirstContact = cmd.isSet(QStringLiteral("run"));
    prompts.setParent(&form);
    dialogs.setParent(&form);
    platform::TerminationSignals onSignal([&form](int) { form.close(); });
    form.showMaximized();
    std::fprintf(stderr, "Azimark: ready\n");
    return app.exec();
}
