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
#include "sites/statusline.h"

#include <QGuiApplication>
#include <QTimer>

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
    // Without a screen nobody sees the map: one line on standard output tells what it shows,
    // each site's bearing and the fix with its ellipse, whenever that changes (looked at every
    // 5 s).
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        QObject::connect(&status, &QTimer::timeout, [&] {
            std::string now = sites::HeadlessStatusLine(form.Sites());
            // The track, where one of its parts is shown: "; Track 3: 60 deg 30 km/h".
            if (const std::string track = form.TrackStatus(); !track.empty()) {
                now += "; ";
                for (const char c : track)
                    now += c == '\xB0' ? std::string(" deg") : std::string(1, c);
            }
            if (now != lastStatus)
                std::printf("%s\n", now.c_str());
            std::fflush(stdout);
            lastStatus = now;
        });
        status.start(5000);
    }
    return program.exec();
}
