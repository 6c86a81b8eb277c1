#include "commview/commlog.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace commview;

namespace {

std::vector<std::uint8_t> bytes(std::initializer_list<int> b) {
    std::vector<std::uint8_t> v;
    for (int x : b)
        v.push_back(static_cast<std::uint8_t>(x));
    return v;
}

} // namespace

TEST(CommLog, LineForms) {
    struct Case {
        std::vector<std::uint8_t> data;
        bool hex;
        bool received;
        std::string line;
    } const cases[] = {
        {bytes({0x01, 0x53}), true, true, "FE FE E0 01 53 H"},
        {bytes({0xFE, 0xFE, 0x01, 0xE0, 0x00, 0xFD}), true, false, "FE FE 01 E0 00 FD H"},
        {bytes({0x0a, 0xff}), true, false, "0A FF H"},
        {{}, true, false, "H"},
        {{}, true, true, "FE FE E0 H"},
        {bytes({'A', 'T', 'H', '\r'}), false, false, "ATH\r"},
        {bytes({'O', 'K'}), false, true, "OK"}, // the prefix belongs to frames only
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLine(c.data, c.hex, c.received), c.line);
}

TEST(CommLog, PanesKeepTheNewest256Lines) {
    TCommLog log;
    int dropped = 0;
    int lines = 0;
    log.OnLine = [&](TPane pane, const std::string&, bool d) {
        EXPECT_EQ(pane, TPane::Sent);
        ++lines;
        dropped += d ? 1 : 0;
    };
    for (int i = 0; i < 300; ++i)
        log.LogSent(bytes({0xFE, 0xFE, i & 0x7F, 0xE0, 0x00, 0xFD}), true);
    const auto& sent = log.Lines(TPane::Sent);
    ASSERT_EQ(sent.size(), kPaneLines);
    EXPECT_EQ(lines, 300);
    EXPECT_EQ(dropped, 300 - 256);
    // Frame 44 is the oldest kept, frame 299 the newest.
    EXPECT_EQ(sent.front(), "FE FE 2C E0 00 FD H");
    EXPECT_EQ(sent.back(), "FE FE 2B E0 00 FD H");
    EXPECT_TRUE(log.Lines(TPane::Received).empty());
    EXPECT_EQ(log.Trace().size(), 300u);
}

TEST(CommLog, TraceInterleavesBothDirectionsAndIsSaved) {
    TCommLog log;
    QDateTime now(QDate(2026, 12, 24), QTime(6, 12, 3, 417));
    log.Clock = [&] { return now; };
    log.LogSent(bytes({0xFE, 0xFE, 0x01, 0xE0, 0x00, 0xFD}), true);
    now = now.addMSecs(35);
    log.LogReceived(bytes({0x01, 0x00, 0x53, 0xFD}), true);
    now = now.addMSecs(1);
    log.LogSent(bytes({'O', 'K', '\r', '\n'}), false);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trace.txt"));
    ASSERT_TRUE(log.SaveTrace(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), "06:12:03.417 Sent     FE FE 01 E0 00 FD H\r\n"
                                         "06:12:03.452 Received FE FE E0 01 00 53 FD H\r\n"
                                         "06:12:03.453 Sent     OK  \r\n");
    EXPECT_FALSE(log.SaveTrace(dir.filePath(QStringLiteral("no/such/folder/trace.txt"))));

    for (std::size_t i = 0; i < kTraceLines - 2; ++i)
        log.LogReceived(bytes({0x02}), true);
    EXPECT_EQ(log.Trace().size(), kTraceLines); // the first frame went
    EXPECT_EQ(log.Trace().front().substr(13), "Received FE FE E0 01 00 53 FD H");
}
