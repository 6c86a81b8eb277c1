// A run against the device simulator: the poll engine polls three simulated DF units over a
// pseudo-terminal at the line's real pace into the site collection; after each poll cycle the
// geodesic fix of the sites' current bearings goes out as a Cursor-on-Target event, and a UDP
// listener on loopback must receive every event, each parsed by an independent XML reader and
// placing the transmitter where the simulator keys it.
#include "lines.h" // first: the simulator's headers before Qt's keywords

#include "fixexport/cot.h"
#include "fixexport/exportdata.h"

#include "pollcom/azimarkengine.h"
#include "qtwait.h"
#include "scriptedresponder.h"
#include "sites/sites.h"

#include <GeographicLib/Geodesic.hpp>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

TEST(SimulatedRun, EachFixStreamsAsACursorOnTargetEvent) {
    testsupport::ScriptedResponder prompts;
    // Units at 47.80 - 0.01 a N, 122.30 - 0.01 a W (a the address); the keyed transmitter at
    // 47.50 N 122.30 W.
    const int addresses[] = {1, 40, 80};
    polltest::SimLine line(std::vector<polltest::UnitOnLine>{{1}, {40}, {80}});
    ASSERT_TRUE(line.ok());
    sites::TSites live;
    pollcom::TAzimarkEngine engine{live};
    engine.PollCom.Port = line.path();
    engine.DFRESPONSETIME = 200;
    engine.POLLTIME = 0;
    engine.RunButtonDown = true;
    live.Engine = &engine;
    for (int a : addresses) {
        auto s = std::make_unique<sites::TSite>(
            geo::TLocation::fromDegrees(47.80 - 0.01 * a, -122.30 + 0.01 * a));
        s->SetName("Unit" + std::to_string(a));
        s->SetDFAddress(static_cast<std::uint8_t>(a));
        live.AddSite(std::move(s));
    }

    QUdpSocket listener;
    ASSERT_TRUE(listener.bind(QHostAddress::LocalHost, 0));
    fixexport::TCotSender sender;
    sender.Enabled = true;
    sender.Address = QHostAddress::LocalHost;
    sender.Port = listener.localPort();
    posest::TGeoEstimator estimator;
    estimator.RejectBadBearings = true;

    ASSERT_TRUE(engine.EnsurePortOpen());
    std::vector<posest::TGeoFix> sent;
    for (int cycle = 0; cycle < 12 && sent.size() < 4; ++cycle) {
        engine.StartPollCycle();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return engine.PollCom.Queue.Idle() && !engine.PollBusy; }, 5000));
        const posest::TGeoFix fix = estimator.Estimate(fixexport::LiveEntries(live));
        if (fix.Valid && sender.SendFix(fix, QDateTime::currentDateTimeUtc(), "simulated run"))
            sent.push_back(fix);
    }
    engine.ClosePort();
    ASSERT_GE(sent.size(), 4u) << sender.LastError().toStdString();

    std::vector<QByteArray> got;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        while (listener.hasPendingDatagrams())
            got.push_back(listener.receiveDatagram().data());
        return got.size() >= sent.size();
    }));
    ASSERT_EQ(got.size(), sent.size());
    QTemporaryDir dir;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const QString path = dir.filePath(QString("event%1.xml").arg(i));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(got[i]);
        f.close();
        QProcess p;
        p.start(FIXEXPORT_PYTHON, {FIXEXPORT_CHECKER, "cot", path});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QJsonObject c = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        EXPECT_NEAR(c["lat"].toDouble(), sent[i].Latitude, 1e-6);
        EXPECT_EQ(c["remarks"].toString(), "simulated run");
        // Where the simulator keys the transmitter, within the fix's own 95% semi-major axis
        // (with a margin for the units' calibration and whole-degree reports).
        double s;
        GeographicLib::Geodesic::WGS84().Inverse(c["lat"].toDouble(), c["lon"].toDouble(), 47.50,
                                                 -122.30, s);
        EXPECT_LT(s, 2 * sent[i].SemiMajor + 1000) << i;
    }
}

} // namespace
