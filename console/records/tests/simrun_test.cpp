// A run against the device simulator: the poll engine polls two simulated DF units over a
// pseudo-terminal at the line's real pace; every bearing accepted goes, as the main window's
// new-bearing message sends it, into the bearing log and the playback recorder. The replay of
// the file must then show the same bearings, in the same order, as the run received, and the
// log must hold one line for each.
#include "records/bearinglog.h"
#include "records/recorder.h"
#include "records/replay.h"

#include "fakesites.h"
#include "lines.h"
#include "pollcom/azimarkengine.h"
#include "qtwait.h"
#include "scriptedresponder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sstream>

namespace {

struct Live {
    int site;
    int bearing;
    int strength;
};

// The site collection with the new-bearing handling of the main window attached.
class LoggingSites : public polltest::FakeSites {
public:
    std::function<void(int index, const polltest::FakeSite&)> OnBearing;
    void BrgRcvd(pollcom::TSerialCommand* s, const std::uint8_t* m, std::int32_t n,
                 bool& g) override {
        FakeSites::BrgRcvd(s, m, n, g);
        if (!g)
            return;
        for (std::size_t i = 0; i < sites.size(); ++i)
            if (sites[i]->DFAddress() == m[0] && sites[i]->bearing >= 0 && OnBearing)
                OnBearing(static_cast<int>(i), *sites[i]);
    }
};

} // namespace

TEST(SimulatedRun, ReplayShowsWhatTheRunReceivedAndTheLogHasALineForEach) {
    QTemporaryDir dir;
    testsupport::ScriptedResponder prompts;
    polltest::SimLine line(std::vector<polltest::UnitOnLine>{{1}, {5}});
    ASSERT_TRUE(line.ok());
    LoggingSites sites;
    sites.add("North", 1);
    sites.add("East", 5);
    pollcom::TAzimarkEngine engine{sites};
    engine.PollCom.Port = line.path();
    engine.DFRESPONSETIME = 200;
    engine.POLLTIME = 0;
    engine.RunButtonDown = true;

    records::PlaybackHeader header;
    header.sites = {{"North", true, "", "", 255, 10, 2}, {"East", true, "", "", 65280, 10, 2}};
    header.channels = {"Rep 1"};
    records::TPlaybackRecorder recorder(dir.filePath("log/Playback"));
    recorder.CurrentHeader = [&] { return header; };
    records::TBearingLog log(dir.filePath("log"));
    QDir().mkpath(log.Folder());
    std::vector<Live> live;
    sites.OnBearing = [&](int index, const polltest::FakeSite& s) {
        const int strength = s.signal < 0 ? 0 : s.signal;
        ASSERT_TRUE(log.WriteBearing(
            {s.Name(), records::LoggedChannel{"Rep 1", 146.52}, s.bearing, strength}));
        ASSERT_TRUE(recorder.WriteRecord(0, index, s.bearing, strength));
        live.push_back({index, s.bearing, strength});
    };

    ASSERT_TRUE(recorder.StartRecording());
    ASSERT_TRUE(engine.EnsurePortOpen());
    engine.PollTimer.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return live.size() >= 16; }, 10000));
    engine.PollTimer.stop();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return engine.PollCom.Queue.Idle() && !engine.PollBusy; }, 5000));
    engine.ClosePort();
    recorder.StopRecording();

    records::TReplay replay;
    std::vector<Live> replayed;
    replay.OnBearing = [&](const records::ReplayBearing& b) {
        replayed.push_back({b.site, b.bearing, b.strength});
    };
    ASSERT_EQ(replay.OpenPlayback(recorder.FileName()), records::TReplay::OpenResult::Opened);
    replay.FastForward();
    for (int i = 0; i < 1000 && replay.PlaybackTimerOn(); ++i)
        replay.PlaybackTimerTimer();
    ASSERT_EQ(replayed.size(), live.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        EXPECT_EQ(replayed[i].site, live[i].site) << i;
        EXPECT_EQ(replayed[i].bearing, live[i].bearing) << i;
        EXPECT_EQ(replayed[i].strength, live[i].strength) << i;
    }

    QFile f(log.FileName(QDate::currentDate()));
    if (!f.exists()) // the run crossed midnight: the lines are in two files
        GTEST_SKIP() << "day changed during the run";
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::istringstream in(f.readAll().toStdString());
    std::string text;
    std::getline(in, text); // the header
    std::size_t lines = 0;
    while (std::getline(in, text)) {
        ASSERT_LT(lines, live.size());
        const std::string bearing = "\t" + std::to_string(live[lines].bearing) + "\t";
        EXPECT_NE(text.find(bearing), std::string::npos) << text;
        ++lines;
    }
    EXPECT_EQ(lines, live.size());
}
