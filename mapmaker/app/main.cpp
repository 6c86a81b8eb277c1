// Geoplate: turns a picture of a map into a map file for the tracking console by fixing two
// points of known latitude and longitude.
//
//   Geoplate [--home DIR] [PICTURE]
//
// A picture named on the command line is imported at start, as Import does.
// Maps are saved by default into the home's "Map" folder when it has one. SIGTERM and SIGINT
// close the window as Exit does (an unsaved map is asked about first).
#include "geoplateform.h"

#include "platform/commandline.h"
#include "platform/desktopprogram.h"

#include <QFileInfo>

int main(int argc, char** argv) {
    platform::CommandLine cmd(
        QStringLiteral("Geoplate"),
        QStringLiteral("Turns a picture of a map (bitmap, PNG, JPEG, GeoTIFF, ...) into a map file "
                       "for the tracking console by fixing two points of known position."));
    cmd.addHomeOption();
    cmd.addPositional(QStringLiteral("PICTURE"), QStringLiteral("A picture to import at start."),
                      platform::Arity::Optional);
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    const QString picture = cmd.positional(QStringLiteral("PICTURE"));
    platform::DesktopProgram program(argc, argv, QStringLiteral("Geoplate"));
    mapmaker::TForm1 form;
    program.setMainWindow(&form);
    form.show();
    if (!picture.isEmpty())
        form.ImportPicture(QFileInfo(picture).absoluteFilePath());
    return program.exec();
}
