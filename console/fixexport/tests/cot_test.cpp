#include "fixexport/cot.h"
#include "fixexport/exportdata.h"
#include "fixexport/writers.h"

#include "qtwait.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace fixexport;

posest::TGeoFix SampleFix() {
    posest::TGeoFix f;
    f.Valid = true;
    f.Failure = posest::TGeoFailure::None;
    f.Latitude = 47.5012345;
    f.Longitude = -122.3054321;
    f.CovEE = 600.0 * 600.0;
    f.CovNN = 300.0 * 300.0;
    f.CovEN = 0;
    f.SemiMajor = 600.0 * std::sqrt(posest::TGeoEstimator::kChi2_95);
    f.SemiMinor = 300.0 * std::sqrt(posest::TGeoEstimator::kChi2_95);
    f.MajorAzimuth = 90;
    return f;
}

QJsonObject CheckCot(const QByteArray& event) {
    QTemporaryDir dir;
    const QString path = dir.filePath("event.xml");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(event);
    f.close();
    QProcess p;
    p.start(FIXEXPORT_PYTHON, {FIXEXPORT_CHECKER, "cot", path});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

TEST(Cot, CircularErrorHoldsNinetyPercent) {
    struct Case {
        double ee, en, nn, expected; // metres
    };
    const Case cases[] = {
        {1, 0, 1, 2.14597},       // circular: sqrt(-2 ln 0.1)
        {1e4, 0, 1e4, 214.597},   // scales with sigma
        {1e6, 0, 1e-6, 1644.854}, // a line: the two-sided 90% point of one sigma
        {2, 1.5, 2, 0},           // rotated: compared with its own principal form below
    };
    for (const Case& c : cases) {
        const double ce = CircularError(c.ee, c.en, c.nn);
        if (c.expected > 0) {
            EXPECT_NEAR(ce, c.expected, 1e-3 * c.expected);
        }
    }
    // The event's one-sigma circle: sigma itself for a round error.
    EXPECT_NEAR(CircularError(1e4, 0, 1e4, kOneSigmaCircle), 100, 1e-3);
    // Rotation does not change it: eigenvalues of [[2, 1.5], [1.5, 2]] are 3.5 and 0.5.
    EXPECT_NEAR(CircularError(2, 1.5, 2), CircularError(3.5, 0, 0.5), 1e-6);
    // Monte Carlo check of the elongated case.
    std::mt19937_64 rng(3);
    std::normal_distribution<double> n(0, 1);
    const double r = CircularError(4, 0, 1);
    int inside = 0;
    for (int i = 0; i < 200000; ++i) {
        const double x = 2 * n(rng), y = n(rng);
        inside += x * x + y * y <= r * r;
    }
    EXPECT_NEAR(inside / 200000.0, 0.9, 0.003);
}

TEST(Cot, EventCarriesTheFixAndItsEllipse) {
    const QDateTime when(QDate(2026, 12, 24), QTime(6, 30, 0, 125), Qt::UTC);
    TCotOptions o;
    o.Uid = "Azimark-<1>&\"x\"";
    const QByteArray ev =
        BuildCotEvent(SampleFix(), when, o, "North, East & South", TCotTrack{123.4, 8.33});
    QXmlStreamReader reader(ev);
    while (!reader.atEnd())
        reader.readNext();
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    const QJsonObject c = CheckCot(ev);
    EXPECT_NEAR(c["lat"].toDouble(), 47.5012345, 1e-7);
    EXPECT_NEAR(c["lon"].toDouble(), -122.3054321, 1e-7);
    EXPECT_NEAR(c["major"].toDouble(), SampleFix().SemiMajor, 0.05);
    EXPECT_NEAR(c["minor"].toDouble(), SampleFix().SemiMinor, 0.05);
    EXPECT_NEAR(c["angle"].toDouble(), 90, 1e-9);
    // ce is the one-sigma circle consumers read it as; the 95% ellipse stays in the detail.
    EXPECT_NEAR(c["ce"].toDouble(), CircularError(600 * 600, 0, 300 * 300, kOneSigmaCircle), 0.05);
    EXPECT_NEAR(c["course"].toDouble(), 123.4, 1e-9);
    EXPECT_NEAR(c["speed"].toDouble(), 8.33, 1e-9);
    EXPECT_EQ(c["uid"].toString(), o.Uid);
    EXPECT_EQ(c["remarks"].toString(), "North, East & South");
    EXPECT_TRUE(ev.contains("time=\"2026-12-24T06:30:00.125Z\""));
    EXPECT_TRUE(ev.contains("stale=\"2026-12-24T06:32:00.125Z\""));

    posest::TGeoFix invalid = SampleFix();
    invalid.Valid = false;
    EXPECT_TRUE(BuildCotEvent(invalid, when).isEmpty());
}

TEST(Cot, SenderStreamsEachFixToAListener) {
    QUdpSocket listener;
    ASSERT_TRUE(listener.bind(QHostAddress::LocalHost, 0));
    TCotSender sender;
    sender.Address = QHostAddress::LocalHost;
    sender.Port = listener.localPort();

    // Off by default: nothing goes out.
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    EXPECT_FALSE(sender.SendFix(SampleFix(), t0));
    testsupport::pumpFor(50);
    EXPECT_FALSE(listener.hasPendingDatagrams());

    sender.Enabled = true;
    std::vector<double> sentLat;
    for (int i = 0; i < 5; ++i) {
        posest::TGeoFix f = SampleFix();
        f.Latitude += 0.001 * i;
        ASSERT_TRUE(sender.SendFix(f, t0.addSecs(i))) << sender.LastError().toStdString();
        sentLat.push_back(f.Latitude);
    }
    posest::TGeoFix invalid = SampleFix();
    invalid.Valid = false;
    EXPECT_FALSE(sender.SendFix(invalid, t0));
    EXPECT_EQ(sender.Sent(), 5);

    std::vector<QByteArray> got;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        while (listener.hasPendingDatagrams())
            got.push_back(listener.receiveDatagram().data());
        return got.size() >= 5;
    }));
    ASSERT_EQ(got.size(), 5u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        const QJsonObject c = CheckCot(got[i]);
        EXPECT_NEAR(c["lat"].toDouble(), sentLat[i], 1e-7);
    }
}

// Two uids made apart never meet.
TEST(Cot, EachConsoleGetsAUidOfItsOwn) {
    const QString a = MakeCotUid(), b = MakeCotUid();
    EXPECT_TRUE(a.startsWith("Azimark-"));
    EXPECT_NE(a, b);
}

posest::TGeoFix FixAt(double lat) {
    posest::TGeoFix f = SampleFix();
    f.Latitude = lat;
    return f;
}

std::vector<double> Latitudes(QUdpSocket& listener) {
    std::vector<double> out;
    while (listener.hasPendingDatagrams())
        out.push_back(CheckCot(listener.receiveDatagram().data())["lat"].toDouble());
    return out;
}

// A burst of estimates goes out as one event at once and the newest at the end of the
// interval; a change of what the fix is made of goes out at once, inside the interval too.
TEST(Cot, OfferKeepsThePaceAndSendsEachChangeAtOnce) {
    QUdpSocket listener;
    ASSERT_TRUE(listener.bind(QHostAddress::LocalHost, 0));
    TCotSender sender;
    sender.Address = QHostAddress::LocalHost;
    sender.Port = listener.localPort();
    sender.Enabled = true;
    sender.MinIntervalMs = 400;
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 10; ++i)
        sender.Offer(FixAt(47.0 + 0.01 * i), t0, "North, East", "North, East");
    EXPECT_EQ(sender.Sent(), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sender.Sent() == 2; }, 5000));
    sender.Offer(FixAt(47.5), t0, "North, East, South", "North, East, South");
    EXPECT_EQ(sender.Sent(), 3);
    // A fix that is lost drops the one waiting: nothing old follows it.
    sender.Offer(FixAt(47.6), t0, "North, East, South", "North, East, South");
    posest::TGeoFix lost = SampleFix();
    lost.Valid = false;
    sender.Offer(lost, t0, {}, {});
    testsupport::pumpFor(600);
    EXPECT_EQ(sender.Sent(), 3);

    std::vector<double> got;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (double lat : Latitudes(listener))
            got.push_back(lat);
        return got.size() >= 3;
    }));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(got[0], 47.00, 1e-7);
    EXPECT_NEAR(got[1], 47.09, 1e-7); // the newest of the burst
    EXPECT_NEAR(got[2], 47.50, 1e-7);
}

// Over TCP the events reach a server as one stream; a server that is not there yet, or that
// drops the connection, is tried again, and the newest event arrives once it is back.
TEST(Cot, TcpStreamReachesAServerAndComesBackAfterItDrops) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    server.close(); // not there at first
    TCotSender sender;
    sender.Address = QHostAddress::LocalHost;
    sender.Port = port;
    sender.Transport = TCotTransport::Tcp;
    sender.Enabled = true;
    sender.RetryFirstMs = 50;
    sender.RetryMostMs = 200;
    std::vector<QString> errors;
    sender.OnError = [&] { errors.push_back(sender.LastError()); };
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(sender.SendFix(FixAt(47.1), t0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !errors.empty(); }, 5000));
    EXPECT_FALSE(errors.back().isEmpty());        // refused
    EXPECT_TRUE(sender.SendFix(FixAt(47.2), t0)); // newer: it replaces the one waiting

    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    QTcpSocket* peer = nullptr;
    QByteArray stream;
    auto events = [&] { return stream.count("</event>"); };
    // Takes the sender's connection when it comes and reads until an event has arrived.
    auto firstEvent = [&] {
        return testsupport::waitUntil(
            [&] {
                if (!peer && server.hasPendingConnections())
                    peer = server.nextPendingConnection();
                if (peer)
                    stream += peer->readAll();
                return events() >= 1;
            },
            10000);
    };
    ASSERT_TRUE(firstEvent());
    EXPECT_TRUE(errors.back().isEmpty()); // recovered
    EXPECT_TRUE(stream.contains("lat=\"47.2000000\""));
    EXPECT_FALSE(stream.contains("lat=\"47.1000000\""));
    EXPECT_TRUE(sender.SendFix(FixAt(47.3), t0));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        stream += peer->readAll();
        return events() >= 2;
    }));

    // The server drops the connection: the next event goes out on a new one.
    peer->abort();
    delete peer;
    peer = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] { return errors.back() != ""; }, 5000));
    stream.clear();
    EXPECT_TRUE(sender.SendFix(FixAt(47.4), t0));
    ASSERT_TRUE(firstEvent());
    EXPECT_TRUE(stream.contains("lat=\"47.4000000\""));
    delete peer;
}

} // namespace
