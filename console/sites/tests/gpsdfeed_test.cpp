// A site that moves, fed by gpsd's own test feeder: gpsfake starts a gpsd on a free port and
// replays an NMEA log of a drive written here; the site follows it, and loses its position
// when the receiver reports no fix and when gpsd goes.
#include "sites/sitegps.h"
#include "sites/sites.h"

#include "qtwait.h"

#include <GeographicLib/Geodesic.hpp>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using testsupport::waitUntil;

struct Point {
    double lat, lon;
};

std::string Sentence(const std::string& body) {
    unsigned sum = 0;
    for (const char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// ddmm.mmmm / dddmm.mmmm and the hemisphere letter.
std::string NmeaAngle(double degrees, bool latitude) {
    const double a = std::fabs(degrees);
    const int whole = static_cast<int>(a);
    char buf[32];
    std::snprintf(buf, sizeof buf, latitude ? "%02d%07.4f,%c" : "%03d%07.4f,%c", whole,
                  (a - whole) * 60,
                  latitude ? (degrees < 0 ? 'S' : 'N') : (degrees < 0 ? 'W' : 'E'));
    return buf;
}

// One second of the receiver's output: GGA and RMC for a fix, or their no-fix forms.
std::string Second(int s, const Point* p) {
    char time[16];
    std::snprintf(time, sizeof time, "12%02d%02d.00", s / 60, s % 60);
    if (!p)
        return Sentence(std::string("GPGGA,") + time + ",,,,,0,00,99.99,,,,,,") +
               Sentence(std::string("GPRMC,") + time + ",V,,,,,,,020127,,,N");
    const std::string lat = NmeaAngle(p->lat, true), lon = NmeaAngle(p->lon, false);
    return Sentence(std::string("GPGGA,") + time + "," + lat + "," + lon +
                    ",1,08,0.9,45.0,M,-19.0,M,,") +
           Sentence(std::string("GPRMC,") + time + ",A," + lat + "," + lon +
                    ",20.0,45.0,020127,,,A");
}

int FreePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

int BearingTo(const Point& from, const Point& to) {
    double azi1 = 0, azi2 = 0;
    GeographicLib::Geodesic::WGS84().Inverse(from.lat, from.lon, to.lat, to.lon, azi1, azi2);
    return (static_cast<int>(std::lround(azi1)) + 360) % 360;
}

TEST(GpsdFeedTest, ASiteFollowsADriveReplayedByGpsfakeAndLosesItsPositionWithTheFixAndGpsd) {
    const QString gpsfake = QStandardPaths::findExecutable(QStringLiteral("gpsfake"));
    ASSERT_FALSE(gpsfake.isEmpty()) << "gpsfake (Debian package gpsd-clients) is not installed";

    // A van parked between the demo network's sites, then driving north-east 20 m a second;
    // the receiver loses its fix at the end. gpsd needs the first sentences of a device to
    // recognise it, so the van waits there a few seconds first.
    const Point start{47.55, -122.30};
    std::vector<Point> drive;
    for (int i = 0; i < 6; ++i)
        drive.push_back({start.lat + 0.00013 * i, start.lon + 0.00019 * i});
    std::string log;
    int s = 0;
    for (int i = 0; i < 4; ++i)
        log += Second(s++, &drive[0]);
    for (const Point& p : drive)
        log += Second(s++, &p);
    for (int i = 0; i < 3; ++i)
        log += Second(s++, nullptr);
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("drive.nmea"));
    {
        QFile f(logPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(log.data(), static_cast<qint64>(log.size()));
    }

    const int port = FreePort();
    ASSERT_GT(port, 0);
    QProcess feeder;
    // Its output is kept by the process object (shown when the test fails), so that nothing
    // of gpsfake's holds the test's own output open.
    feeder.setProcessChannelMode(QProcess::MergedChannels);
    feeder.start(gpsfake,
                 {QStringLiteral("-1"), QStringLiteral("-q"), QStringLiteral("-c"),
                  QStringLiteral("0.2"), QStringLiteral("-P"), QString::number(port), logPath});
    ASSERT_TRUE(feeder.waitForStarted(10000));
    // gpsfake's gpsd feeds the log once a client watches; until it listens the feed retries.
    ASSERT_TRUE(waitUntil(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
            return probe.waitForConnected(200);
        },
        20000));

    sites::TSites sites;
    const Point northAt{47.80, -122.30}, transmitter{47.50, -122.10};
    auto n = std::make_unique<sites::TSite>(geo::TLocation::fromDegrees(northAt.lat, northAt.lon));
    n->SetName("North");
    sites::TSite& north = sites.AddSite(std::move(n));
    auto v = std::make_unique<sites::TSite>(geo::TLocation::fromDegrees(47.0, -122.0));
    v->SetName("Van");
    v->SetGpsd("127.0.0.1:" + std::to_string(port));
    sites::TSite& van = sites.AddSite(std::move(v));

    std::vector<sites::TGpsState> states;
    sites.OnStatusBarChanged = [&] {
        if (states.empty() || states.back() != van.GpsState())
            states.push_back(van.GpsState());
    };
    // Both sites report as soon as the van has a position: the fix is made from where it is.
    bool fixWhileCurrent = false;
    sites.OnSiteMoved = [&](sites::TSite& site) {
        if (&site != &van || van.Bearing() >= 0)
            return;
        const Point at{van.Location().Latitude.ToDegrees(), van.Location().Longitude.ToDegrees()};
        sites.SetBearing(north, BearingTo(northAt, transmitter), 5);
        sites.SetBearing(van, BearingTo(at, transmitter), 5);
        sites.EstimatePosition();
        fixWhileCurrent = sites.GeoFix().Valid && sites.GeoFix().Used == 2;
    };
    sites.StartGps();

    auto near = [](const geo::TLocation& a, const Point& b) {
        return std::fabs(a.Latitude.ToDegrees() - b.lat) < 1e-6 &&
               std::fabs(a.Longitude.ToDegrees() - b.lon) < 1e-6;
    };
    ASSERT_TRUE(waitUntil([&] { return near(van.Location(), drive.back()); }, 30000))
        << van.Location().Latitude.ToDegrees() << " " << van.Location().Longitude.ToDegrees()
        << "\n"
        << feeder.readAll().toStdString();
    EXPECT_TRUE(fixWhileCurrent);
    // Every position kept is a point of the drive, in the order driven.
    std::size_t last = 0;
    for (const auto& f : van.Track().Fixes()) {
        const geo::TLocation at = geo::TLocation::fromDegrees(f.latitude, f.longitude);
        std::size_t i = last;
        while (i < drive.size() && !near(at, drive[i]))
            ++i;
        ASSERT_LT(i, drive.size()) << f.latitude << " " << f.longitude;
        last = i;
    }
    EXPECT_GE(van.Track().Fixes().size(), 3u);

    // No fix: the position is no longer current and the van's bearing leaves the fix.
    ASSERT_TRUE(waitUntil([&] { return van.GpsState() == sites::TGpsState::NoFix; }, 10000));
    EXPECT_FALSE(van.PositionCurrent());
    EXPECT_FALSE(sites.GeoFix().Valid);
    EXPECT_EQ(sites.GeoFix().Failure, posest::TGeoFailure::TooFew);
    EXPECT_STREQ(sites::GpsStateText(van.GpsState()), "NO FIX");

    // gpsfake stays until its clients go; stopped, it takes its gpsd with it: the connection
    // is down.
    feeder.terminate();
    ASSERT_TRUE(feeder.waitForFinished(20000)) << feeder.readAll().toStdString();
    ASSERT_TRUE(waitUntil([&] { return van.GpsState() == sites::TGpsState::Down; }, 10000));
    EXPECT_FALSE(van.PositionCurrent());
    const std::vector<sites::TGpsState> expected{sites::TGpsState::Connecting,
                                                 sites::TGpsState::Current, sites::TGpsState::NoFix,
                                                 sites::TGpsState::Down};
    EXPECT_EQ(std::vector<sites::TGpsState>(
                  states.begin(), states.begin() + std::min(states.size(), std::size_t{4})),
              expected);
    sites.StopGps();
}

// What gpsfake cannot stage: a gpsd that goes quiet while connected, and one that comes back
// after it went. A loopback peer speaks the same JSON.
TEST(GpsdFeedTest, AQuietGpsdMakesThePositionStaleAndTheFeedReconnectsAfterADrop) {
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    const quint16 port = peer.serverPort();
    QByteArray watch;
    QTcpSocket* client = nullptr;
    QObject::connect(&peer, &QTcpServer::newConnection, [&] {
        client = peer.nextPendingConnection();
        QObject::connect(client, &QTcpSocket::readyRead, [&] { watch += client->readAll(); });
        client->write(R"({"class":"VERSION","release":"3.22","proto_major":3,"proto_minor":14})"
                      "\n");
    });
    auto report = [&](double lat) {
        client->write(QByteArray(R"({"class":"TPV","mode":3,"lat":)") +
                      QByteArray::number(lat, 'f', 6) + R"(,"lon":-122.3})" + "\n");
    };

    sites::TSite van;
    van.SetName("Van");
    van.SetGpsd("127.0.0.1:" + std::to_string(port));
    van.StartGps();
    ASSERT_TRUE(waitUntil([&] { return watch.contains("\n"); }, 10000));
    EXPECT_EQ(watch, QByteArray(R"(?WATCH={"enable":true,"json":true})"
                                "\n"));
    report(47.55);
    ASSERT_TRUE(waitUntil([&] { return van.GpsState() == sites::TGpsState::Current; }));
    EXPECT_TRUE(van.PositionCurrent());
    // Silence: stale once kGpsStaleMs have passed without a position.
    ASSERT_TRUE(waitUntil([&] { return van.GpsState() == sites::TGpsState::Stale; },
                          sites::kGpsStaleMs + 5000));
    EXPECT_FALSE(van.PositionCurrent());

    // The peer drops the connection; the feed is down, then connects again by itself and the
    // next position makes it current.
    QTcpSocket* first = client;
    first->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return van.GpsState() == sites::TGpsState::Down; }));
    ASSERT_TRUE(waitUntil([&] { return client != first; }, sites::kGpsRetryMs + 5000));
    report(47.56);
    ASSERT_TRUE(waitUntil([&] { return van.GpsState() == sites::TGpsState::Current; }));
    EXPECT_NEAR(van.Location().Latitude.ToDegrees(), 47.56, 1e-9);
    van.StopGps();
    EXPECT_EQ(van.GpsState(), sites::TGpsState::Off);
}

} // namespace
