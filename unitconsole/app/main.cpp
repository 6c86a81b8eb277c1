// Quorin: the unit console. Reads and sets everything a DF unit offers, and
// tunes the ICOM receiver behind it, over a serial port or through the site
// server over TCP.
//
//   Quorin [--home DIR]
//
// The connection settings are kept in the per-user settings file of the key
// "Software\Halvane\Quorin" (see platform/inifile.h), or in "Quorin.ini" in
// DIR when --home is given. SIGTERM and SIGINT close the window as "Exit"
// does. Without a display the program runs on the offscreen platform.
#include "quorinform.h"

#include "platform/commandline.h"
#include "platform/programhome.h"
#include "platform/widgetprompts.h"
#include "unitconsole/settings.h"

#include <QApplication>

int main(int argc, char** argv) {
    platform::CommandLine cmd(
        "Quorin", "The unit console: commands one DF unit and its receiver by hand, over a "
                  "serial port or TCP.");
    cmd.addHomeOption();
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quorin");
    QApplication::setApplicationVersion(platform::suiteVersion());
    platform::MessageBoxPrompts prompts;
    platform::ScopedPromptService usePrompts(prompts);

    unitconsole::QuorinOptions options;
    options.settingsPath = unitconsole::SettingsFilePath(cmd.isSet("home"));
    unitconsole::QuorinForm form(options);
    platform::TerminationSignals onSignal([&form](int) { form.close(); });
    form.show();
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    return app.exec();
}
