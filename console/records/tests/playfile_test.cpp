#include "records/playfile.h"
#include "records/playstream.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace records;

TEST(PlayFile, RecordBytesAreLittleEndianAndRoundTrip) {
    const PlayRecord r{38508.5, -1, 2, 359, 7};
    const auto bytes = EncodeRecord(r);
    EXPECT_EQ(bytes[8], 0xFF); // channel -1
    EXPECT_EQ(bytes[12], 2);
    EXPECT_EQ(bytes[16], 0x67);
    EXPECT_EQ(bytes[17], 0x01); // 359 = 0x0167
    EXPECT_EQ(DecodeRecord(bytes), r);
}

TEST(PlayFile, DaysSince1899) {
    const QDateTime t(QDate(2005, 6, 5), QTime(18, 0, 0));
    EXPECT_DOUBLE_EQ(ToDays(t), 38508.75);
    EXPECT_EQ(FromDays(38508.75), t);
    EXPECT_EQ(FromDays(ToDays(QDateTime(QDate(2026, 12, 24), QTime(23, 59, 59, 999)))),
              QDateTime(QDate(2026, 12, 24), QTime(23, 59, 59, 999)));
    EXPECT_FALSE(FromDays(std::nan("")).isValid());
    EXPECT_FALSE(FromDays(1e300).isValid());
    EXPECT_FALSE(IsUsableTime(0));
}

TEST(PlayFile, HeaderHasNoZeroByteAndReadsBack) {
    PlaybackHeader h;
    h.sites.push_back({"North", true, "45 30 10.5 N", "075 10 00.0 W", 255, 10, 2});
    h.sites.push_back({std::string("Bad\0Name", 8), false, "", "", -1, 12, 2});
    h.channels = {"Rep 1", "Tac"};
    const std::string bytes = HeaderBytes(h);
    ASSERT_GE(bytes.size(), kMarkerSize);
    EXPECT_EQ(bytes.substr(bytes.size() - kMarkerSize), std::string(kMarkerSize, '\0'));
    const std::string text = bytes.substr(0, bytes.size() - kMarkerSize);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(text.rfind("[SITES]\r\nNUMSITE=2\r\nNAME1=North\r\n", 0), 0u);
    EXPECT_NE(text.find("[CHANNELS]\r\nNUMCHAN=2\r\nCHAN0=Rep 1\r\nCHAN1=Tac\r\n"),
              std::string::npos);
    auto back = ParseHeader(text);
    ASSERT_TRUE(back);
    h.sites[1].name = "Bad Name";
    EXPECT_EQ(*back, h);
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    EXPECT_EQ(FindRecordStart(span), bytes.size());
}

TEST(PlayFile, HeaderDefaultsAndForeignText) {
    auto h = ParseHeader("[SITES]\r\nNUMSITE=2\r\nNAME2=B\r\n");
    ASSERT_TRUE(h);
    ASSERT_EQ(h->sites.size(), 2u);
    EXPECT_EQ(h->sites[0].name, "Site1");
    EXPECT_EQ(h->sites[0].dim, 10);
    EXPECT_EQ(h->sites[0].color, -1);
    EXPECT_TRUE(h->channels.empty());
    std::string why;
    EXPECT_FALSE(ParseHeader("GIF89a junk", &why));
    EXPECT_FALSE(ParseHeader("[SITES]\r\nNUMSITE=99999999\r\n", &why));
    EXPECT_FALSE(ParseHeader("[SITES]\r\nNUMSITE=-3\r\n", &why));
}

TEST(PlayFile, MarkerIsTheFirstRunOfFiveZeroBytes) {
    const std::uint8_t a[] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 9};
    EXPECT_EQ(FindRecordStart(a), 11u);
    const std::uint8_t b[] = {0, 0, 0, 0};
    EXPECT_FALSE(FindRecordStart(b));
}

class PlayStreamTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("t.bpb");
    // A 7-byte "header", then n records with times 1000 + i.
    void Make(int n, int tail = 0) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ab", 2);
        f.write(std::string(5, '\0').data(), 5);
        for (int i = 0; i < n; ++i) {
            const auto b = EncodeRecord({1000.0 + i, 0, i, i % 360, 1});
            f.write(reinterpret_cast<const char*>(b.data()), b.size());
        }
        f.write(std::string(static_cast<std::size_t>(tail), 'x').data(), tail);
    }
};

TEST_F(PlayStreamTest, PositionsCountFromRecordStart) {
    Make(3, 10);
    auto s = TPlayStream::OpenForReading(path);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->SetRecordStart(7));
    EXPECT_EQ(s->Size(), 72); // the partial record is not part of the stream
    EXPECT_EQ(s->Seek(24, TPlayStream::Origin::Beginning), 24);
    EXPECT_EQ(s->Seek(-100, TPlayStream::Origin::Current), 0);
    EXPECT_EQ(s->Seek(-24, TPlayStream::Origin::End), 48);
    EXPECT_EQ(s->ReadRecord()->time, 1002.0);
    EXPECT_EQ(s->ReadRecord()->time, 1002.0); // at the end: steps back one first
    EXPECT_EQ(s->FirstRecordTime(), 1000.0);
    EXPECT_EQ(s->LastRecordTime(), 1002.0);
    EXPECT_EQ(s->Position(), 72);
    EXPECT_EQ(s->SeekRecord(30), 1001.0);
    EXPECT_EQ(s->Position(), 24);
    EXPECT_EQ(s->SeekRecord(500), 1002.0);
    EXPECT_EQ(s->Position(), 72);
    // Back from the end: 72 - 48 = 24 > 0, the second record.
    EXPECT_EQ(s->ReadPreviousRecord()->time, 1001.0);
    EXPECT_FALSE(s->ReadPreviousRecord()); // 48 - 48 = 0: the start
    EXPECT_EQ(s->Position(), 0);
}

TEST_F(PlayStreamTest, AWriterCutsAPartialRecordSoItsRecordsStayOnTheGrid) {
    Make(2, 5);
    {
        auto w = TPlayStream::OpenForAppend(path);
        ASSERT_TRUE(w);
        EXPECT_FALSE(TPlayStream::OpenForReading(path)) << "held exclusively";
        ASSERT_TRUE(w->SetRecordStart(7));
        ASSERT_TRUE(w->WriteRecord({2000.0, 1, 0, 90, 3}));
    }
    auto s = TPlayStream::OpenForReading(path);
    ASSERT_TRUE(s && s->SetRecordStart(7));
    EXPECT_EQ(s->Size(), 72);
    EXPECT_EQ(s->SeekRecord(48), 2000.0);
}
