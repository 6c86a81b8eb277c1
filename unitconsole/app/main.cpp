// Quorin: the unit console. Reads and sets everything a DF unit offers, and
// tunes the ICOM receiver behind it, over a serial port or through the site
// server over TCP.
//
//   Quorin [--home DIR] [--stored-connection]
//
// The connection settings are kept in the per-user settings file of the key
// "Software\Halvane\Quorin" (see platform/inifile.h), or in "Quorin.ini" in
// DIR when --home is given. SIGTERM and SIGINT close the window as "Exit"
// does. Without a display the program runs on the offscreen platform, where
// nobody could answer the connection dialog: it then connects with the stored
// connection settings when --stored-connection is given, and otherwise says
// so and ends with status 1.
#include "quorinform.h"

#include "platform/commandline.h"
#include "platform/desktopprogram.h"
#include "unitconsole/settings.h"

int main(int argc, char** argv) {
    platform::CommandLine cmd(
        "Quorin", "The unit console: commands one DF unit and its receiver by hand, over a "
                  "serial port or TCP.");
    cmd.addHomeOption();
    cmd.addFlag({QStringLiteral("stored-connection")},
                QStringLiteral("Connect with the stored connection settings instead of showing "
                               "the connection dialog (needed without a display)."));
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    platform::DesktopProgram program(argc, argv, "Quorin");
    unitconsole::QuorinOptions options;
    options.settingsPath = unitconsole::SettingsFilePath(cmd.isSet("home"));
    options.storedConnection = cmd.isSet(QStringLiteral("stored-connection"));
    options.noDisplay = program.prompts().Unseen;
    unitconsole::QuorinForm form(options);
    program.setMainWindow(&form);
    form.show();
    QObject::connect(&program.app(), &QApplication::lastWindowClosed, &program.app(),
                     &QApplication::quit);
    return program.exec();
}
