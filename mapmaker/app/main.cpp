// Geoplate: turns a picture of a map into a map file for the tracking console by fixing two
// points of known latitude and longitude.
//
//   Geoplate [--home DIR]
//
// Maps are saved by default into the home's "Map" folder when it has one. SIGTERM and SIGINT
// close the window as Exit does (an unsaved map is asked about first).
#include "geoplateform.h"

#include "platform/commandline.h"
#include "platform/desktopprogram.h"


int main(int argc, char** argv) {
    platform::CommandLine cmd(
        QStringLiteral("Geoplate"),
        QStringLiteral("Turns a picture of a map (bitmap, PNG, JPEG, GeoTIFF, ...) into a map file "
                       "for the tracking console by fixing two points of known position."));
    cmd.addHomeOption();
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    platform::DesktopProgram program(argc, argv, QStringLiteral("Geoplate"));
    mapmaker::TForm1 form;
    program.setMainWindow(&form);
    form.show();
    return program.exec();
}
