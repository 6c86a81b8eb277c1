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
#include "platform/desktopprogram.h"

#include <QGuiApplication>
#include <QTimer>
#include <cmath>

#include <cstdio>

namespace {

// Without a screen nobody sees the map: one line on standard output tells what it shows, each
// site's bearing and the fix with its ellipse, whenever that changes (looked at every 5 s).
std::string headlessStatus(azimark::TAzimarkForm& form) {
    sites::TSites& all = form.Sites();
    std::string line = "Azimark:";
    for (const auto& site : all.Sites()) {
        if (!site->Enabled())
            continue;
        line += " " + site->Name() + " ";
        const int b = site->Bearing();
        if (b == sites::kDownBearing)
            line += "down";
        else if (b < 0)
            line += "-";
        else
            line += std::to_string(b) + " deg S" + std::to_string(site->Signal());
        if (site->Rejected())
            line += " (left out)";
        line += ";";
    }
    const posest::TPosEst& fix = all.PosEst();
    const geo::TMapTransform* map = all.Map();
    if (all.Geodesic()) {
        const posest::TGeoFix& geo = all.GeoFix();
        if (geo.Valid && (all.ShowPosition() || all.ShowEllipse())) {
            char text[160];
            std::snprintf(text, sizeof text, " fix %.4f, %.4f, 95%% ellipse %.1f x %.1f km",
                          geo.Latitude, geo.Longitude, 2 * geo.SemiMajor / 1000,
                          2 * geo.SemiMinor / 1000);
            line += text;
        } else {
            line += " no fix";
        }
    } else if (fix.Valid && map) {
        const geo::TLocation at = map->ScreenToMap({fix.X, fix.Y});
        const geo::TLocation east = map->ScreenToMap({fix.X + 100, fix.Y});
        const geo::TLocation south = map->ScreenToMap({fix.X, fix.Y + 100});
        const double lat = at.Latitude.ToDegrees(), lon = at.Longitude.ToDegrees();
        // Kilometres per pixel from the map's scale around the fix.
        const double kmX =
            std::abs(east.Longitude.ToDegrees() - lon) * 111.32 * std::cos(lat * M_PI / 180) / 100;
        const double kmY = std::abs(south.Latitude.ToDegrees() - lat) * 110.57 / 100;
        char text[160];
        std::snprintf(text, sizeof text, " fix %.4f, %.4f, 95%% ellipse %.1f x %.1f km", lat, lon,
                      2 * fix.SemiMajor * (kmX + kmY) / 2, 2 * fix.SemiMinor * (kmX + kmY) / 2);
        line += text;
    } else {
        line += " no fix";
    }
    // The track, where one of its parts is shown: "; Track 3: 60 deg 30 km/h".
    const std::string track = form.TrackStatus();
    if (!track.empty()) {
        line += "; ";
        for (const char c : track)
            line += c == '\xB0' ? std::string(" deg") : std::string(1, c);
    }
    return line;
}

} // namespace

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
    platform::DesktopProgram program(argc, argv, QStringLiteral("Azimark"));
    if (headless)
        std::fprintf(stderr, "Azimark: no display, running offscreen\n");
    azimark::TAzimarkForm form;
    // As an operator would press Run once the window has made its first contact.
    form.RunAfterFirstContact = cmd.isSet(QStringLiteral("run"));
    program.setMainWindow(&form);
    form.showMaximized();
    std::fprintf(stderr, "Azimark: ready\n");
    QTimer status;
    std::string lastStatus;
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        QObject::connect(&status, &QTimer::timeout, [&] {
            const std::string now = headlessStatus(form);
            if (now != lastStatus)
                std::printf("%s\n", now.c_str());
            std::fflush(stdout);
            lastStatus = now;
        });
        status.start(5000);
    }
    return program.exec();
}
