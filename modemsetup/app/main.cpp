// Dialset: the modem setup tool. Sends the stored set-up strings of the dial-up modems (the
// calling and the answering modem, for a DF unit or for another computer) or any typed command
// to a modem, and shows what was sent and what the modem answered.
//
//   Dialset
//
// The connection dialog lists the serial ports present and the COM names of the suite's port
// map (platform/portmap.h). SIGTERM and SIGINT close the window as closing it does. Without a
// display the program runs on the offscreen platform.
#include "modemform.h"

#include "platform/commandline.h"
#include "platform/programhome.h"
#include "platform/widgetprompts.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    platform::CommandLine cmd("Dialset", "The modem setup tool: sends the set-up strings of the "
                                         "dial-up modems and any typed command to a modem.");
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    platform::useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Dialset");
    QApplication::setApplicationVersion(platform::suiteVersion());
    platform::MessageBoxPrompts prompts;
    platform::ScopedPromptService usePrompts(prompts);

    modemsetup::TForm1 form;
    prompts.setParent(&form);
    platform::TerminationSignals onSignal([&form](int) {
        // The window first, so that the connection dialog, closed next, opens nothing.
        form.close();
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    form.show();
    QTimer::singleShot(0, &form, &modemsetup::TForm1::FormCreate);
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    return app.exec();
}
