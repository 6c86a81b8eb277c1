#include "records/replay.h"

#include "records/recorder.h"

#include "scriptedresponder.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace records;
using testsupport::ScriptedResponder;

namespace {

constexpr double kSecond = 1.0 / 86400.0;
const double kT0 = ToDays(QDateTime(QDate(2005, 6, 5), QTime(10, 0, 0)));

PlaybackHeader TwoSites() {
    PlaybackHeader h;
    h.sites.push_back({"North", true, "", "", 255, 10, 2});
    h.sites.push_back({"South", false, "", "", 65280, 10, 2});
    h.channels = {"Rep 1", "Tac"};
    return h;
}

// A playback file with `n` records one second apart, record i at site i % 2, bearing i % 360,
// channel i % 2 (or -1 for every third record).
void MakeFile(const QString& path, int n, const PlaybackHeader& h = TwoSites()) {
    ASSERT_TRUE(WritePlaybackHeader(path, h));
    auto fh = ReadFileHeader(path);
    auto s = TPlayStream::OpenForAppend(path);
    ASSERT_TRUE(fh && s && s->SetRecordStart(fh->recordStart));
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(
            s->WriteRecord({kT0 + i * kSecond, i % 3 == 2 ? -1 : i % 2, i % 2, i % 360, 5}));
}

class ReplayTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("r.bpb");
    ScriptedResponder prompts;
    TReplay replay;
    std::vector<ReplayBearing> applied;
    std::vector<std::optional<std::string>> channels;
    void SetUp() override {
        replay.OnBearing = [this](const ReplayBearing& b) { applied.push_back(b); };
        replay.OnChannel = [this](const std::optional<std::string>& c) { channels.push_back(c); };
    }
};

} // namespace

TEST_F(ReplayTest, OneRecordReplaysThatRecordAndStops) {
    MakeFile(path, 1);
    ASSERT_EQ(replay.OpenPlayback(path), TReplay::OpenResult::Opened);
    EXPECT_DOUBLE_EQ(replay.ReplayTime(), kT0);
    EXPECT_EQ(replay.SiteToggles(), (std::vector<bool>{true, false}));
    replay.Forward();
    EXPECT_TRUE(replay.PlaybackTimerOn() && replay.CheckTimerOn());
    replay.PlaybackTimerTimer();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].site, 0);
    EXPECT_TRUE(replay.StopButtonDown());
    EXPECT_FALSE(replay.CheckTimerOn());
}

TEST_F(ReplayTest, ForwardRunsInRealTimeFastForwardAtOneSecondPerTick) {
    MakeFile(path, 30);
    ASSERT_EQ(replay.OpenPlayback(path), TReplay::OpenResult::Opened);
    replay.Forward();
    EXPECT_EQ(replay.ClockStep(), 100);
    for (int i = 0; i < 10; ++i)
        replay.PlaybackTimerTimer();
    // One second of replay time: the records at 0 s and (just before) 1 s are shown.
    EXPECT_NEAR(replay.ReplayTime(), kT0 + kSecond, 1e-8);
    const std::size_t afterOneSecond = applied.size();
    EXPECT_GE(afterOneSecond, 1u);
    EXPECT_LE(afterOneSecond, 2u);
    replay.FastForward();
    EXPECT_EQ(replay.ClockStep(), 1000);
    EXPECT_FALSE(replay.CheckTimerOn());
    replay.PlaybackTimerTimer();
    EXPECT_EQ(applied.size(), afterOneSecond + 1);
    for (int i = 0; i < 40 && replay.PlaybackTimerOn(); ++i)
        replay.PlaybackTimerTimer();
    EXPECT_TRUE(replay.StopButtonDown());
    ASSERT_EQ(applied.size(), 30u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(applied[static_cast<std::size_t>(i)].bearing, i);
    EXPECT_EQ(replay.TrackBarPosition(), replay.TrackBarMax());
}

TEST_F(ReplayTest, ChannelIndexMinusOneClearsTheChannelDisplay) {
    MakeFile(path, 3);
    ASSERT_EQ(replay.OpenPlayback(path), TReplay::OpenResult::Opened);
    replay.AdvanceOne();
    replay.AdvanceOne();
    replay.AdvanceOne();
    EXPECT_EQ(channels, (std::vector<std::optional<std::string>>{"Rep 1", "Tac", std::nullopt}));
    EXPECT_EQ(replay.ChannelText(), "");
}

TEST_F(ReplayTest, GoingBackFromTheSecondRecordShowsTheFirstAndStops) {
    MakeFile(path, 5);
    ASSERT_EQ(replay.OpenPlayback(path), TReplay::OpenResult::Opened);
    replay.AdvanceOne();
    replay.AdvanceOne();
    EXPECT_NEAR(replay.ReplayTime(), kT0 + kSecond, 1e-8);
    replay.Reverse();
    EXPECT_TRUE(replay.RewindTimerOn());
    replay.GoBackOne();
    EXPECT_DOUBLE_EQ(replay.ReplayTime(), kT0);
    EXPECT_TRUE(replay.StopButtonDown());
    EXPECT_EQ(replay.TrackBarPosition(), 0);
}

// Each bearing shown names its record, whichever way the replay reached it: ahead, a step
// back, the track bar, and the last record shown again at the file's end.
TEST_F(ReplayTest, EachBearingShownCarriesItsRecordIndex) {
    MakeFile(path, 10);
    ASSERT_EQ(replay.OpenPlayback(path), TReplay::OpenResult::Opened);
    for (int i = 0; i < 3; ++i)
        replay.AdvanceOne();
    replay.GoBackOne();
    replay.FilePositionBarChange(5 * static_cast<int>(kRecordSize)); // one byte a step
    for (int i = 0; i < 5; ++i)
        replay.AdvanceOne();
    std::vector<std::int64_t> records;
    for (const ReplayBearing& b : applied) {
        records.push_back(b.record);
        EXPECT_EQ(b.bearing, b.record % 360); // the record's own bearing
    }
    EXPECT_EQ(records, (std::vector<std::int64_t>{0, 1, 2, 1, 5, 6, 7, 8, 9, 9}));
}

TEST_F(ReplayTest, TrackBarScale) {
    struct Case {
        int records;
        int max;
        std::int64_t bytesPerStep;
    };
    for (const Case c : {Case{1, 24, 1}, Case{999, 23976, 1}, Case{1000, 1000, 24},
                         Case{1001, 1000, 24}, Case{4321, 1000, 103}}) {
        SCOPED_TRACE(c.records);
        const QString p = dir.filePath(QString("scale%1.bpb").arg(c.records));
        MakeFile(p, c.records);
        TReplay r;
        ASSERT_EQ(r.OpenPlayback(p), TReplay::OpenResult::Opened);
        EXPECT_EQ(r.TrackBarMax(), c.max);
        EXPECT_EQ(r.BytesPerStep(), c.bytesPerStep);
    }
}

TEST_F(ReplayTest, TrackBarMovesTheReplayToThatRecord) {
    MakeFile(path, 2000);
    ASSERT_EQ(replay.OpenPlayback(path), TReplay::OpenResult::Opened);
    replay.FilePositionBarChange(500); // byte 24000 = record 1000
    EXPECT_NEAR(replay.ReplayTime(), kT0 + 1000 * kSecond, 1e-8);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].bearing, 1000 % 360);
}

TEST_F(ReplayTest, DamagedAndForeignFilesOpenWithAMessageOrReplayWhatIsWhole) {
    struct Case {
        const char* what;
        std::string bytes;
        TReplay::OpenResult result;
        const char* caption;
    };
    std::string good = HeaderBytes(TwoSites());
    std::string oneAndAHalf = good;
    const auto rec = EncodeRecord({kT0, 0, 1, 10, 2});
    oneAndAHalf.append(reinterpret_cast<const char*>(rec.data()), rec.size());
    oneAndAHalf.append(11, '\x7f');
    std::string noise(5000, '\0');
    for (char& c : noise)
        c = static_cast<char>(1 + QRandomGenerator::global()->bounded(255));
    const Case cases[] = {
        {"header only", good, TReplay::OpenResult::Empty, "File Empty"},
        {"partial record only", good + std::string(23, '\x01'), TReplay::OpenResult::Empty,
         "File Empty"},
        {"no marker", noise, TReplay::OpenResult::Empty, "File Empty"},
        {"another program's file", "GIF89a" + std::string(5, '\0') + noise,
         TReplay::OpenResult::NotPlayback, "File Error"},
        {"a whole record and a partial one", oneAndAHalf, TReplay::OpenResult::Opened, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString p = dir.filePath(QString::fromLatin1(c.what) + ".bpb");
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes.data(), static_cast<qint64>(c.bytes.size()));
        f.close();
        if (c.caption)
            prompts.expect(c.caption, testsupport::TextMatch::any(), platform::Answer::Ok);
        TReplay r;
        applied.clear();
        r.OnBearing = [this](const ReplayBearing& b) { applied.push_back(b); };
        EXPECT_EQ(r.OpenPlayback(p), c.result);
        prompts.verifyDone();
        if (c.result == TReplay::OpenResult::Opened) {
            r.Forward();
            for (int i = 0; i < 5 && r.PlaybackTimerOn(); ++i)
                r.PlaybackTimerTimer();
            EXPECT_EQ(applied.size(), 1u);
        }
    }
}

TEST_F(ReplayTest, RecordsOutsideTheHeadersSiteListOrTimeSpanArePassedOver) {
    MakeFile(path, 2);
    {
        auto fh = ReadFileHeader(path);
        auto s = TPlayStream::OpenForAppend(path);
        ASSERT_TRUE(fh && s && s->SetRecordStart(fh->recordStart));
        s->WriteRecord({kT0 + 2 * kSecond, 0, 7, 10, 1});   // site 8 of 2
        s->WriteRecord({std::nan(""), 0, 0, 10, 1});        // no time
        s->WriteRecord({kT0 + 3 * kSecond, 0, 1, 1000, 1}); // no bearing
        s->WriteRecord({kT0 + 4 * kSecond, 0, 1, 44, 1});
    }
    ASSERT_EQ(replay.OpenPlayback(path), TReplay::OpenResult::Opened);
    replay.FastForward();
    for (int i = 0; i < 20 && replay.PlaybackTimerOn(); ++i)
        replay.PlaybackTimerTimer();
    EXPECT_TRUE(replay.StopButtonDown());
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_EQ(applied[2].bearing, 44);
}

TEST_F(ReplayTest, SiteTogglesFollowTheButtons) {
    MakeFile(path, 1);
    ASSERT_EQ(replay.OpenPlayback(path), TReplay::OpenResult::Opened);
    replay.ToggleSite(1, true);
    replay.ToggleSite(0, false);
    replay.ToggleSite(5, true); // no such site: ignored
    EXPECT_EQ(replay.SiteToggles(), (std::vector<bool>{false, true}));
}

TEST_F(ReplayTest, WhatTheRecorderWroteReplaysInOrderWithItsOwnSiteList) {
    // Recorded with three sites; the replay shows the header's sites, whatever the console's
    // lists are now.
    PlaybackHeader h = TwoSites();
    h.sites.push_back({"East", true, "", "", 1, 10, 2});
    QDateTime now(QDate(2005, 6, 5), QTime(10, 0, 0));
    TPlaybackRecorder rec(dir.filePath("Playback"));
    rec.Clock = [&] { return now; };
    rec.CurrentHeader = [&] { return h; };
    ASSERT_TRUE(rec.StartRecording());
    std::vector<ReplayBearing> live;
    for (int i = 0; i < 50; ++i) {
        now = now.addMSecs(300 + 70 * (i % 5));
        const ReplayBearing b{i % 3, (i * 37) % 360, i % 10, ToDays(now)};
        ASSERT_TRUE(rec.WriteRecord(i % 2, b.site, b.bearing, b.strength));
        live.push_back(b);
    }
    rec.StopRecording();

    ASSERT_EQ(replay.OpenPlayback(rec.FileName()), TReplay::OpenResult::Opened);
    ASSERT_EQ(replay.Header().sites.size(), 3u);
    EXPECT_EQ(replay.Header().sites[2].name, "East");
    replay.Forward();
    for (int i = 0; i < 1000 && replay.PlaybackTimerOn(); ++i)
        replay.PlaybackTimerTimer();
    ASSERT_EQ(applied.size(), live.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        EXPECT_EQ(applied[i].site, live[i].site);
        EXPECT_EQ(applied[i].bearing, live[i].bearing);
        EXPECT_EQ(applied[i].strength, live[i].strength);
        EXPECT_NEAR(applied[i].time, live[i].time, 1e-8);
    }
    // Each bearing was shown no earlier than its own time on the replay clock.
    EXPECT_GE(replay.ReplayTime(), live.back().time - 1e-8);
}

// A site that moves has position records among its bearings. The replay moves the site in
// their place, forwards and backwards; a reader that knows only bearings (the replay without
// its position output, and any reader that keeps to the header's site list) sees exactly
// the bearings, at their times, as if the positions were not there.
TEST_F(ReplayTest, PositionRecordsMoveTheSiteInTheirPlaceAndBearingReadersPassOverThem) {
    QDateTime now(QDate(2005, 6, 5), QTime(10, 0, 0));
    TPlaybackRecorder rec(dir.filePath("Playback"));
    rec.Clock = [&] { return now; };
    rec.CurrentHeader = [] { return TwoSites(); };
    ASSERT_TRUE(rec.StartRecording());
    std::vector<std::string> written, bearingsOnly;
    auto bearingText = [](int site, int bearing) {
        return "B" + std::to_string(site) + " " + std::to_string(bearing);
    };
    auto positionText = [](const PositionRecord& p) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "P%d %.7f %.7f", p.site, p.latitude, p.longitude);
        return std::string(buf);
    };
    for (int i = 0; i < 12; ++i) {
        now = now.addMSecs(400);
        if (i % 3 == 0) {
            const PositionRecord p{0, 1, 47.5 + i * 0.001, -122.3 - i * 0.0015};
            ASSERT_TRUE(rec.WritePosition(p.site, p.latitude, p.longitude));
            written.push_back(positionText(p));
        } else {
            ASSERT_TRUE(rec.WriteRecord(0, i % 2, 10 * i, 5));
            written.push_back(bearingText(i % 2, 10 * i));
            bearingsOnly.push_back(written.back());
        }
    }
    rec.StopRecording();

    std::vector<std::string> seen;
    replay.OnBearing = [&](const ReplayBearing& b) {
        seen.push_back(bearingText(b.site, b.bearing));
    };
    auto playAll = [&] {
        seen.clear();
        ASSERT_EQ(replay.OpenPlayback(rec.FileName()), TReplay::OpenResult::Opened);
        replay.Forward();
        for (int i = 0; i < 1000 && replay.PlaybackTimerOn(); ++i)
            replay.PlaybackTimerTimer();
    };

    // Bearings only: the positions are passed over, the time span is the bearings' own.
    playAll();
    EXPECT_EQ(seen, bearingsOnly);
    EXPECT_GE(replay.ReplayTime(), ToDays(now) - 1e-8);

    // With the position output the site moves in the recorded order.
    replay.OnPosition = [&](const PositionRecord& p) { seen.push_back(positionText(p)); };
    playAll();
    EXPECT_EQ(seen, written);
    // Backwards, a record at a time, the same records come back in reverse (down to the
    // second: going back stops at the first record).
    seen.clear();
    for (int i = 0; i < 100 && replay.Stream()->Position() > 24; ++i)
        replay.GoBackOne();
    std::vector<std::string> back(written.rbegin() + 1, written.rend() - 1);
    EXPECT_EQ(seen, back);

    // The record form that keeps them from bearing readers: outside any site list.
    const PlayRecord r = MakePositionRecord({kT0, 3, -33.8688197, 151.2092955});
    EXPECT_LT(r.site, 0);
    const auto p = AsPosition(DecodeRecord(EncodeRecord(r)));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->site, 3);
    EXPECT_NEAR(p->latitude, -33.8688197, 1e-7);
    EXPECT_NEAR(p->longitude, 151.2092955, 1e-7);
    EXPECT_FALSE(AsPosition({kT0, 0, 1, 10, 5}));                // a bearing
    EXPECT_FALSE(AsPosition({kT0, kPositionChannel, -1, 0, 0})); // a bearing of site -1
    EXPECT_FALSE(AsPosition({kT0, kPositionChannel, -2, 900000001, 0}));
}
