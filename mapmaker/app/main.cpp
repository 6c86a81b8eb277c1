// Geoplate: turns a picture of a map into a map file for the tracking console by fixing two
// points of known latitude and longitude.
//
//   Geoplate [--home DIR]
//
// Maps are saved by default into the home's "Map" folder when it has one. SIGTERM and SIGINT
// close the window as Exit does (an unsaved map is asked about first).
#include "geoplateform.h"

#include "platform/commandline.h"
#include "platform/programhome.h"
#include "platform/widgetprompts.h"

#include <QApplication>

int main(int argc, char** argv) {
    platform::CommandLine cmd(
        QStringLiteral("Geoplate"),
        QStringLiteral("Turns a picture of a map (bitmap, PNG, JPEG, GeoTIFF, ...) into a map file "
                       "for the tracking console by fixing two points of known position."));
    cmd.addHomeOption();
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Geoplate"));
    QApplication::setApplicationVersion(platform::suiteVersion());

    platform::MessageBoxPrompts prompts;
    platform::ScopedPromptService usePrompts(prompts);
    platform::DialogFileChooser dialogs;
    platform::ScopedFileChooser useDialogs(dialogs);

    mapmaker::TForm1 form;
    prompts.setParent(&form);
    dialogs.setParent(&form);
    platform::TerminationSignals onSignal([&form](int) { form.close(); });
    form.show();
    return app.exec();
}
