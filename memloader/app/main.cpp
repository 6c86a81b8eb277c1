// Chanload: the receiver memory loader. Reads the memory channels of one bank of an ICOM
// IC-R8500 through the DF unit it hangs on, and saves them as a channel file that the tracking
// console's channel editor imports.
//
//   Chanload
//
// The port menu's "COM1" ... "COM6" open the devices of the suite's port map
// (platform/portmap.h). SIGTERM and SIGINT close the window as "Exit" does. Without a display
// the program runs on the offscreen platform.
#include "rxfreqdwnloadform.h"

#include "platform/commandline.h"
#include "platform/programhome.h"
#include "platform/widgetprompts.h"

#include <QApplication>

int main(int argc, char** argv) {
    platform::CommandLine cmd("Chanload",
                              "The receiver memory loader: reads one memory bank of an ICOM "
                              "IC-R8500 behind a DF unit and saves it as a channel file.");
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    platform::useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Chanload");
    QApplication::setApplicationVersion(platform::suiteVersion());
    platform::MessageBoxPrompts prompts;
    platform::ScopedPromptService usePrompts(prompts);
    platform::DialogFileChooser dialogs;
    platform::ScopedFileChooser useDialogs(dialogs);

    // Taken before the window is made: its creation connects, and a failure asks the user.
    memloader::TRXFreqDwnLoadForm* window = nullptr;
    bool ending = false;
    platform::TerminationSignals onSignal([&](int) {
        ending = true;
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close(); // a message box up: answered as closed
        if (window)
            window->close();
    });
    memloader::TRXFreqDwnLoadForm form;
    window = &form;
    if (ending)
        return 0;
    prompts.setParent(&form);
    dialogs.setParent(&form);
    form.show();
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    return app.exec();
}
