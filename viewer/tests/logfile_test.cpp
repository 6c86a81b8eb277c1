// The log name, the working copy and the backward reader behind the table,
// on logs as the console writes them and on logs damaged in the ways a field
// machine damages them.
#include "logfixture.h"

#include "viewer/logtable.h"

#include <QBuffer>

#include <vector>

namespace viewertest {
namespace {

using viewer::LogTable;

TEST(LogName, YearMonthDayWithoutLeadingZeros) {
    EXPECT_EQ(viewer::bearingLogFileName(QDate(2005, 6, 5)), "200565.log");
    EXPECT_EQ(viewer::bearingLogFileName(QDate(2005, 12, 15)), "20051215.log");
    EXPECT_EQ(viewer::bearingLogFileName(QDate(2026, 12, 5)), "2026125.log");
    EXPECT_EQ(viewer::workingCopyPath("/x/log/2026125.log"), "/x/log/2026125.azm");
    EXPECT_EQ(viewer::workingCopyPath("/x/log/old.day.log"), "/x/log/old.day.azm");
    EXPECT_EQ(viewer::workingCopyPath("/x/log/noext"), "/x/log/noext.azm");
}

// Every line the reader returns, newest first.
std::vector<std::string> linesOf(const std::string& bytes) {
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    viewer::BackwardLineReader reader(buffer);
    std::vector<std::string> out;
    int64_t end = reader.size();
    std::string text;
    while (reader.readOlder(end, text))
        out.push_back(text);
    EXPECT_EQ(end, 0);
    return out;
}

TEST(BackwardReader, LineEndsAndDamagedLogs) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* what;
        std::string bytes;
        Lines lines;
    };
    const std::string h = kHeading;
    const Case cases[] = {
        {"empty file", "", {}},
        {"heading only", h, {}},
        {"one line without any line end", "Time\t\tDate", {"Time\t\tDate"}},
        {"two lines", h + "a\tb\r\nc\td\r\n", {"c\td", "a\tb"}},
        {"last line cut off", h + "a\r\nb\tpart", {"b\tpart", "a"}},
        {"bare line feeds", h + "a\nb\n", {"b", "a"}},
        {"blank line kept as an empty row", h + "a\r\n\r\nb\r\n", {"b", "", "a"}},
        {"bare carriage returns", h + "a\rb\r", {"b", "a"}},
        {"carriage returns, last line cut off", h + "a\r\rb", {"b", "", "a"}},
        {"CR-only heading alone", "Time\t\tDate\r", {}},
        {"mixed line ends", h + "a\rb\nc\r\nd", {"d", "c", "b", "a"}},
        {"only line ends", "\r\n\r\n\r\n", {"", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linesOf(c.bytes), c.lines) << c.what;
}

TEST(BackwardReader, LongLinesAcrossBlocksAndCapped) {
    // Lines that straddle the reader's 64 KiB blocks, and one past the cap.
    const std::string a(60'000, 'a'), b(100, 'b'), c(200'000, 'c');
    const auto lines = linesOf(kHeading + a + "\r\n" + b + "\r\n" + c + "\r\n");
    ASSERT_EQ(lines.size(), 3u);
    // Compared whole, but reported by size: the texts are too long to print.
    EXPECT_TRUE(lines[0] == c.substr(0, viewer::BackwardLineReader::kMaxLineText))
        << lines[0].size();
    EXPECT_TRUE(lines[1] == b) << lines[1].size();
    EXPECT_TRUE(lines[2] == a) << lines[2].size() << " " << lines[2].substr(0, 20);
}

TEST(BackwardReader, LineEndsAtTheEdgesOfItsBlocks) {
    // The reader takes the file in 64 KiB blocks counted back from the end: the newest block
    // is [size - 64 KiB, size), the one before it ends where that one starts. Each case puts
    // the line end of `older` on or beside such an edge; `lf` is where its line feed lies,
    // counted back from the end of the file.
    constexpr size_t kBlock = 64 * 1024;
    constexpr size_t kCap = viewer::BackwardLineReader::kMaxLineText;
    struct Case {
        const char* what;
        const char* olderEnd; // the line end of the line before the edge
        size_t text;          // length of the line after it
        const char* end;      // that line's end
        size_t lf;
    };
    const Case cases[] = {
        {"bare LF as the first byte of a block", "\n", kBlock - 2, "\n", kBlock},
        {"bare LF as the last byte of the block before", "\n", kBlock - 1, "\n", kBlock + 1},
        {"CR and LF split across the edge", "\r\n", kBlock - 3, "\r\n", kBlock},
        {"CR LF as the last two bytes of the block before", "\r\n", kBlock - 2, "\r\n", kBlock + 1},
        {"LF as a block's first byte, then a line longer than a block", "\r\n", 2 * kBlock - 3,
         "\r\n", 2 * kBlock},
        {"LF as the last byte of the block before, then a line longer than a block", "\r\n",
         2 * kBlock - 2, "\r\n", 2 * kBlock + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string older = "older\tline", text(c.text, 't');
        const std::string bytes =
            kHeading + "oldest" + c.olderEnd + older + c.olderEnd + text + c.end;
        ASSERT_EQ(bytes[bytes.size() - c.lf], '\n');
        // Compared whole, but reported by size: the texts are too long to print.
        const auto lines = linesOf(bytes);
        EXPECT_TRUE(lines == (std::vector<std::string>{text.substr(0, kCap), older, "oldest"}))
            << lines.size() << " lines, the newest of " << (lines.empty() ? 0 : lines[0].size());
    }

    // Many 64-byte lines over several blocks: their line feeds lie on every edge, as the last
    // byte of each block before it, or (after a last line of 63 bytes cut off) as the first
    // byte of each block.
    for (const std::string tail : {std::string(), std::string(63, 'x')}) {
        SCOPED_TRACE("then a line of " + std::to_string(tail.size()));
        std::string bytes = kHeading;
        std::vector<std::string> expected;
        for (int i = 0; i < 5000; ++i) {
            std::string line = std::to_string(i);
            line.resize(62, '.');
            bytes += line + "\r\n";
            expected.insert(expected.begin(), line);
        }
        if (!tail.empty()) {
            bytes += tail;
            expected.insert(expected.begin(), tail);
        }
        const auto lines = linesOf(bytes);
        EXPECT_EQ(lines.size(), expected.size());
        EXPECT_TRUE(lines == expected);
    }
}

TEST(Fields, EveryTabStartsTheNextColumn) {
    using F = std::array<std::string, viewer::kColumns>;
    EXPECT_EQ(viewer::splitFields("no tabs at all"), (F{"no tabs at all"}));
    EXPECT_EQ(viewer::splitFields("a\t\tc"), (F{"a", "", "c"}));
    EXPECT_EQ(viewer::splitFields("1\t2\t3\t4\t5\t6\t7\t8\t9"),
              (F{"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(viewer::splitFields("t\td\ts\tc\tf\t123\t15"),
              (F{"t", "d", "s", "c", "f", "123", "15"}));
    EXPECT_EQ(viewer::splitFields(""), (F{}));
    EXPECT_EQ(viewer::splitFields("a\t"), (F{"a", ""}));
}

class TableTest : public LogFolder {};

TEST_F(TableTest, HundredAtATimeNewestFirst) {
    const QString log = write("log/2026125.log", logOf(150));
    LogTable table;
    ASSERT_TRUE(table.openLog(log));
    EXPECT_TRUE(QFile::exists(path("log/2026125.azm")));
    EXPECT_EQ(table.filledRows(), 100);
    EXPECT_EQ(table.rowCount(), 100);
    EXPECT_EQ(table.data(table.index(0, 0), Qt::DisplayRole).toString(), "L150");
    EXPECT_EQ(table.data(table.index(99, 0), Qt::DisplayRole).toString(), "L51");
    EXPECT_EQ(table.data(table.index(0, 5), Qt::DisplayRole).toString(), "150");
    EXPECT_FALSE(table.atStart());
    EXPECT_EQ(table.readMore(), 50);
    EXPECT_TRUE(table.atStart());
    EXPECT_EQ(table.readMore(), 0);
    EXPECT_EQ(table.filledRows(), 150);
    EXPECT_EQ(table.data(table.index(149, 0), Qt::DisplayRole).toString(), "L1");
    // Rows of every step read back from the copy, in any order.
    for (int row : {0, 149, 57, 100, 99, 3})
        EXPECT_EQ(table.rowFields(row)[0], "L" + std::to_string(150 - row)) << row;
    EXPECT_EQ(table.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Site");
}

TEST_F(TableTest, EmptyAndHeadingOnlyLogsShowOneEmptyRow) {
    for (const std::string& bytes : {std::string(), kHeading}) {
        LogTable table;
        ASSERT_TRUE(table.openLog(write("log/a.log", bytes)));
        EXPECT_EQ(table.filledRows(), 0);
        EXPECT_EQ(table.rowCount(), 1);
        EXPECT_FALSE(table.data(table.index(0, 0), Qt::DisplayRole).isValid());
        EXPECT_EQ(table.readMore(), 0);
    }
}

TEST_F(TableTest, WindowsTextShownAsUnicode) {
    LogTable table;
    ASSERT_TRUE(table.openLog(write("log/a.log", kHeading + "t\td\tS\xE9te\r\n")));
    EXPECT_EQ(table.data(table.index(0, 2), Qt::DisplayRole).toString(), QString::fromUtf8("Séte"));
}

TEST_F(TableTest, CopyTakenOnceDeletedAtCloseAndOnTheNextOpen) {
    const QString first = write("log/a.log", logOf(3));
    const QString second = write("log/b.log", logOf(5));
    LogTable table;
    ASSERT_TRUE(table.openLog(first));
    // The log goes on growing; the table shows it as it was when opened.
    {
        QFile f(first);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(dataLine(99).c_str());
    }
    table.readMore();
    EXPECT_EQ(table.filledRows(), 3);
    EXPECT_EQ(table.rowFields(0)[0], "L3");
    ASSERT_TRUE(table.openLog(second));
    EXPECT_FALSE(QFile::exists(path("log/a.azm")));
    EXPECT_TRUE(QFile::exists(path("log/b.azm")));
    EXPECT_EQ(table.filledRows(), 5);
    table.closeLog();
    EXPECT_FALSE(QFile::exists(path("log/b.azm")));
    EXPECT_EQ(table.rowCount(), 1);
    EXPECT_TRUE(QFile::exists(first)); // the logs themselves are never touched
    EXPECT_TRUE(QFile::exists(second));
}

TEST_F(TableTest, ASecondViewerOfTheSameLogLeavesTheFirstItsCopy) {
    // Larger than the reader's block, so the first viewer reads its copy again.
    const int lines = 3000;
    const QString log = write("log/a.log", logOf(lines));
    LogTable first;
    ASSERT_TRUE(first.openLog(log));
    // The log is rewritten (another day's file put in its place) and opened
    // again by a second viewer, which takes a new working copy.
    std::string other = kHeading;
    for (int i = 1; i <= lines; ++i)
        other += "X" + dataLine(i);
    write("log/a.log", other);
    LogTable second;
    ASSERT_TRUE(second.openLog(log));
    EXPECT_EQ(second.rowFields(0)[0], "XL3000");
    // The first goes on reading what it opened.
    while (first.readMore() > 0) {
    }
    EXPECT_EQ(first.filledRows(), lines);
    EXPECT_EQ(first.rowFields(lines - 1)[0], "L1");
    EXPECT_EQ(first.rowFields(1500)[0], "L1500");
    // Only the working copy itself is left beside the log.
    QDir folder(path("log"));
    EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name), (QStringList{"a.azm", "a.log"}));
}

TEST_F(TableTest, RefusalsLeaveNothingBehind) {
    LogTable table;
    QString error;
    EXPECT_FALSE(table.openLog(path("log/gone.log"), &error));
    EXPECT_TRUE(error.contains("gone.log")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path("log/gone.azm")));
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(table.rowCount(), 1);

    // A working copy picked as if it were a log would be copied onto itself.
    const QString azm = write("log/x.azm", logOf(2));
    EXPECT_FALSE(table.openLog(azm, &error));
    EXPECT_TRUE(error.contains("working copy")) << error.toStdString();
    QFile f(azm);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), logOf(2));
}

} // namespace
} // namespace viewertest
