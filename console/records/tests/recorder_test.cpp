#include "records/recorder.h"

#include "records/datenames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace records;

namespace {

PlaybackHeader Lists(std::vector<std::string> sites, std::vector<std::string> channels) {
    PlaybackHeader h;
    for (auto& s : sites)
        h.sites.push_back({s, true, "45 00 00.0 N", "075 00 00.0 W", 255, 10, 2});
    h.channels = std::move(channels);
    return h;
}

struct FileView {
    PlaybackHeader header;
    std::vector<PlayRecord> records;
};

FileView Read(const QString& path) {
    FileView v;
    auto fh = ReadFileHeader(path);
    EXPECT_TRUE(fh) << path.toStdString();
    if (!fh)
        return v;
    v.header = ParseHeader(fh->text).value_or(PlaybackHeader{});
    auto s = TPlayStream::OpenForReading(path);
    EXPECT_TRUE(s && s->SetRecordStart(fh->recordStart));
    while (s && s->Position() < s->Size())
        v.records.push_back(*s->ReadRecord());
    return v;
}

class RecorderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder = dir.filePath("log/Playback");
    QDateTime now{QDate(2005, 6, 5), QTime(10, 0, 0)};
    PlaybackHeader lists = Lists({"North", "South"}, {"Rep 1"});
    std::vector<std::string> events;
    TPlaybackRecorder rec{folder};
    void SetUp() override {
        rec.Clock = [this] { return now; };
        rec.CurrentHeader = [this] { return lists; };
        rec.OnEvent = [this](const std::string& e) { events.push_back(e); };
    }
};

} // namespace

TEST_F(RecorderTest, DailyFileGetsOneHeaderAndLaterRunsAppend) {
    ASSERT_TRUE(rec.StartRecording());
    EXPECT_EQ(rec.FileName(), QDir(folder).filePath("200565.bpb"));
    ASSERT_TRUE(rec.WriteRecord(0, 1, 45, 3));
    rec.StopRecording();
    now = now.addSecs(3600);
    ASSERT_TRUE(rec.StartRecording());
    EXPECT_EQ(rec.FileName(), QDir(folder).filePath("200565.bpb"));
    ASSERT_TRUE(rec.WriteRecord(-1, 0, 300, 9));
    rec.StopRecording();

    const FileView v = Read(QDir(folder).filePath("200565.bpb"));
    EXPECT_EQ(v.header, lists);
    ASSERT_EQ(v.records.size(), 2u);
    EXPECT_EQ(v.records[0],
              (PlayRecord{ToDays(QDateTime(QDate(2005, 6, 5), QTime(10, 0))), 0, 1, 45, 3}));
    EXPECT_EQ(v.records[1].channel, -1);
    EXPECT_EQ(v.records[1].bearing, 300);
    EXPECT_TRUE(events.empty());
}

TEST_F(RecorderTest, ChangedListsStartAFurtherFileOfTheDay) {
    ASSERT_TRUE(rec.StartRecording());
    ASSERT_TRUE(rec.WriteRecord(0, 1, 45, 3));
    rec.StopRecording();
    lists = Lists({"South", "North"}, {"Rep 1"}); // the same sites, now in other order
    ASSERT_TRUE(rec.StartRecording());
    EXPECT_EQ(rec.FileName(), QDir(folder).filePath("200565_2.bpb"));
    ASSERT_TRUE(rec.WriteRecord(0, 0, 90, 3));
    rec.StopRecording();
    ASSERT_TRUE(rec.StartRecording()); // unchanged since: appends to the newest
    EXPECT_EQ(rec.FileName(), QDir(folder).filePath("200565_2.bpb"));
    ASSERT_TRUE(rec.WriteRecord(0, 0, 91, 3));
    rec.StopRecording();

    EXPECT_EQ(Read(QDir(folder).filePath("200565.bpb")).records.size(), 1u);
    const FileView second = Read(QDir(folder).filePath("200565_2.bpb"));
    EXPECT_EQ(second.header, lists);
    EXPECT_EQ(second.records.size(), 2u);
}

TEST_F(RecorderTest, ADayChangeDuringARunMovesToTheNewDaysFile) {
    now = QDateTime(QDate(2005, 6, 5), QTime(23, 59, 59));
    ASSERT_TRUE(rec.StartRecording());
    ASSERT_TRUE(rec.WriteRecord(0, 0, 1, 1));
    now = now.addSecs(2);
    ASSERT_TRUE(rec.WriteRecord(0, 0, 2, 1));
    EXPECT_EQ(rec.FileName(), QDir(folder).filePath("200566.bpb"));
    rec.StopRecording();
    EXPECT_EQ(Read(QDir(folder).filePath("200565.bpb")).records.size(), 1u);
    const FileView next = Read(QDir(folder).filePath("200566.bpb"));
    ASSERT_EQ(next.records.size(), 1u);
    EXPECT_EQ(next.records[0].bearing, 2);
}

TEST_F(RecorderTest, RecordOneMakesAFilePerStart) {
    rec.RECORD = 1;
    now = QDateTime(QDate(2005, 6, 5), QTime(9, 5, 7, 30));
    ASSERT_TRUE(rec.StartRecording());
    EXPECT_EQ(rec.FileName(), QDir(folder).filePath("20056595730.bpb"));
    rec.WriteRecord(0, 0, 1, 1);
    now = now.addSecs(1);
    ASSERT_TRUE(rec.StartRecording());
    EXPECT_EQ(rec.FileName(), QDir(folder).filePath("20056595830.bpb"));
    rec.StopRecording();
    EXPECT_EQ(Read(QDir(folder).filePath("20056595830.bpb")).records.size(), 0u);
}

TEST_F(RecorderTest, AFolderThatCannotBeCreatedIsWrittenToTheEventLog) {
    QDir().mkpath(dir.filePath("log"));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(rec.StartRecording());
    EXPECT_FALSE(rec.IsOpen());
    EXPECT_FALSE(rec.WriteRecord(0, 0, 1, 1));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find("cannot be created\r\n"), std::string::npos);
}
