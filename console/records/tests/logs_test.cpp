#include "records/bearinglog.h"
#include "records/datenames.h"
#include "records/eventlog.h"

#include "platform/userlocale.h"
#include "scriptedresponder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>

using namespace records;
using platform::ScopedLocaleOverride;
using testsupport::ScriptedResponder;

namespace {

std::string ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

QDateTime At(int y, int m, int d, int hh = 12, int mm = 0, int ss = 0) {
    return QDateTime(QDate(y, m, d), QTime(hh, mm, ss));
}

// File size limit for this process, restored at the end of the scope; writes beyond it fail
// with EFBIG instead of raising SIGXFSZ.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit r = old_;
        r.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    sighandler_t previous_;
};

} // namespace

TEST(DateNames, DayEventAndMomentNames) {
    struct Case {
        QDate date;
        const char* day;
        const char* event;
    };
    const Case cases[] = {
        {QDate(2005, 6, 5), "200565", "20050506"},
        {QDate(2005, 12, 15), "20051215", "20051512"},
        {QDate(2005, 1, 11), "2005111", "20051101"},
        {QDate(2005, 11, 1), "2005111", "20050111"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DayName(c.date), c.day);
        EXPECT_EQ(EventDayName(c.date), c.event);
    }
    EXPECT_EQ(MomentName(QDateTime(QDate(2005, 6, 5), QTime(9, 0, 7, 40))), "200565907"
                                                                            "40");
}

class BearingLogTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ScopedLocaleOverride locale{QLocale(QLocale::German, QLocale::Germany)};
    ScriptedResponder prompts;
};

TEST_F(BearingLogTest, HeaderOnlyIntoAnEmptyFileThenTabSeparatedLines) {
    TBearingLog log(dir.path());
    const QDateTime jan11 = At(2005, 1, 11, 0, 0, 5);
    ASSERT_TRUE(log.WriteBearing({"North", LoggedChannel{"Rep 1", 146.52}, 123, 5}, jan11));
    // 1 November shares 11 January's name: the same file, no second header.
    ASSERT_TRUE(log.WriteBearing({"South", std::nullopt, 7, 0}, At(2005, 11, 1, 23, 59, 59)));

    const std::string expected = std::string(kBearingLogHeader) +
                                 "00:00:05\t11.01.05\tNorth\tRep 1\t146,52\t123\t5\r\n" +
                                 "23:59:59\t01.11.05\tSouth\tNONE\tNONE\t7\t0\r\n";
    EXPECT_EQ(ReadAll(dir.filePath("2005111.log")), expected);
    EXPECT_EQ(kBearingLogHeader.size(), 42u);
}

TEST_F(BearingLogTest, AFileHoldingOnlyTheHeaderGetsNoSecondOne) {
    QFile f(dir.filePath("200565.log"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kBearingLogHeader.data(), kBearingLogHeader.size());
    f.close();
    TBearingLog log(dir.path());
    ASSERT_TRUE(log.WriteBearing({"A", std::nullopt, 1, 2}, At(2005, 6, 5)));
    EXPECT_EQ(ReadAll(f.fileName()),
              std::string(kBearingLogHeader) + "12:00:00\t05.06.05\tA\tNONE\tNONE\t1\t2\r\n");
}

// A writer killed in the middle of its write leaves an unfinished last line; the next append
// cuts it off, so the file holds whole lines only (a torn header is written afresh).
TEST_F(BearingLogTest, AnUnfinishedLastLineIsCutOffBeforeTheNextOfEitherLog) {
    const QDateTime t = At(2005, 6, 5);
    const std::string bearingHeader(kBearingLogHeader), eventHeader(kEventLogHeader);
    const std::string bearingLine = "12:00:00\t05.06.05\tA\tNONE\tNONE\t1\t2\r\n";
    const std::string eventLine = FormatEventStamp(t) + " A is now up\r\n";
    struct Case {
        bool events;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {false, bearingHeader + bearingLine + "12:00:00\t5 Jun",
         bearingHeader + bearingLine + bearingLine},
        {false, bearingHeader + bearingLine + "12:00:00\t05.06.05\tA\tNONE\tNONE\t1\t2\r",
         bearingHeader + bearingLine + bearingLine},
        {false, bearingHeader.substr(0, 10), bearingHeader + bearingLine},
        {true, eventHeader + eventLine + "06/05/05 00:0", eventHeader + eventLine + eventLine},
        {true, eventHeader.substr(0, 5), eventHeader + eventLine},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        TBearingLog bearings(home.path());
        TEventLog events(home.path());
        events.Log1Click(true);
        const QString path = c.events ? events.FileName(t.date()) : bearings.FileName(t.date());
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.before.data(), static_cast<qint64>(c.before.size()));
        f.close();
        if (c.events)
            ASSERT_TRUE(events.WriteEvent("A is now up\r\n", t));
        else
            ASSERT_TRUE(bearings.WriteBearing({"A", std::nullopt, 1, 2}, t));
        EXPECT_EQ(ReadAll(path), c.after) << c.before;
    }
}

// The day's file stays open between lines; whatever happens to it meanwhile, the next line
// goes where a log opened for that line would put it: a new file with its header when the old
// one was deleted, moved away or emptied, the file now at the path when it was replaced, and
// after a torn line another writer left.
TEST_F(BearingLogTest, TheNextLineFollowsWhatHappenedToTheOpenFileMeanwhile) {
    const QDateTime t = At(2005, 6, 5);
    const std::string header(kBearingLogHeader);
    const std::string first = "12:00:00\t05.06.05\tA\tNONE\tNONE\t1\t1\r\n";
    const std::string second = "12:00:00\t05.06.05\tB\tNONE\tNONE\t2\t2\r\n";
    const std::string other = header + "11:00:00\t05.06.05\tC\tNONE\tNONE\t3\t3\r\n";
    auto write = [](const QString& path, const std::string& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
    };
    struct Case {
        const char* what;
        std::function<void(const QString& path)> meanwhile;
        std::string after;
    };
    const Case cases[] = {
        {"deleted", [](const QString& path) { QFile::remove(path); }, header + second},
        {"moved away",
         [&](const QString& path) {
             ASSERT_TRUE(QFile::rename(path, path + ".old"));
             EXPECT_EQ(ReadAll(path + ".old"), header + first);
         },
         header + second},
        {"replaced",
         [&](const QString& path) {
             write(path + ".new", other);
             ASSERT_EQ(::rename(QFile::encodeName(path + ".new"), QFile::encodeName(path)), 0);
         },
         other + second},
        {"emptied", [&](const QString& path) { write(path, ""); }, header + second},
        {"torn by another writer",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("12:00:00\t05.0");
         },
         header + first + second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        TBearingLog log(home.path());
        const QString path = log.FileName(t.date());
        ASSERT_TRUE(log.WriteBearing({"A", std::nullopt, 1, 1}, t));
        c.meanwhile(path);
        ASSERT_TRUE(log.WriteBearing({"B", std::nullopt, 2, 2}, t));
        EXPECT_EQ(ReadAll(path), c.after);
        if (QFile::exists(path + ".old"))
            EXPECT_EQ(ReadAll(path + ".old"), header + first) << "nothing more into the old file";
    }
}

TEST_F(BearingLogTest, TenSilentFailuresThenAMessageOnEachUntilAWriteSucceeds) {
    TBearingLog log(dir.filePath("missing"));
    for (int i = 1; i <= 10; ++i)
        EXPECT_FALSE(log.WriteBearing({"A", std::nullopt, 1, 1}, At(2005, 6, 5)));
    EXPECT_TRUE(prompts.seen().empty());
    prompts.expect("File Open Error", "Log file cannot be opened.", platform::Answer::Ok);
    prompts.expect("File Open Error", "Log file cannot be opened.", platform::Answer::Ok);
    EXPECT_FALSE(log.WriteBearing({"A", std::nullopt, 1, 1}, At(2005, 6, 5)));
    EXPECT_FALSE(log.WriteBearing({"A", std::nullopt, 1, 1}, At(2005, 6, 5)));
    EXPECT_EQ(log.FailureCount(), 12);
    QDir().mkpath(dir.filePath("missing"));
    EXPECT_TRUE(log.WriteBearing({"A", std::nullopt, 1, 1}, At(2005, 6, 5)));
    EXPECT_EQ(log.FailureCount(), 0);
    for (int i = 1; i <= 10; ++i) // silent again after the success
        EXPECT_TRUE(log.WriteBearing({"A", std::nullopt, 1, 1}, At(2005, 6, 5)));
}

TEST_F(BearingLogTest, AWriteTheSystemCutsShortLeavesNoTornLineAndNoLoneHeader) {
    TBearingLog log(dir.path());
    const QString path = dir.filePath("200565.log");
    {
        ScopedFileSizeLimit limit(0);
        prompts.expect("File Error", "Error in writing to the log file", platform::Answer::Ok);
        EXPECT_FALSE(log.WriteBearing({"A", std::nullopt, 1, 1}, At(2005, 6, 5)));
    }
    EXPECT_EQ(ReadAll(path), "");
    ASSERT_TRUE(log.WriteBearing({"A", std::nullopt, 1, 1}, At(2005, 6, 5)));
    const std::string before = ReadAll(path);
    {
        // Room for a few bytes of the next line only.
        ScopedFileSizeLimit limit(before.size() + 10);
        EXPECT_FALSE(log.WriteBearing({"B", std::nullopt, 2, 2}, At(2005, 6, 5)));
    }
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(log.FailureCount(), 1);
}

TEST(LoggingSwitch, ButtonSetsTheMarkMenuInvertsItRefusalRestoresTheButton) {
    LoggingSwitch s;
    s.Execute(LoggingSwitch::Sender::None, true); // LOGGING 1 at start-up
    EXPECT_TRUE(s.checked && s.buttonDown);
    s.buttonDown = false; // the user releases LogOnBtn
    s.Execute(LoggingSwitch::Sender::LogOnBtn, true);
    EXPECT_FALSE(s.checked);
    s.buttonDown = true; // pressed again, but the password is refused
    s.Execute(LoggingSwitch::Sender::LogOnBtn, false);
    EXPECT_FALSE(s.checked || s.buttonDown);
    s.Execute(LoggingSwitch::Sender::Action, true);
    EXPECT_TRUE(s.checked && s.buttonDown);
}

TEST(EventLog, StampUsesTheUsersSeparatorsInAFixedOrder) {
    const QDateTime t = At(2005, 6, 5, 0, 0, 5);
    {
        ScopedLocaleOverride l{QLocale(QLocale::English, QLocale::UnitedStates)};
        EXPECT_EQ(FormatEventStamp(t), "06/05/05 00:00:05");
    }
    {
        ScopedLocaleOverride l{QLocale(QLocale::German, QLocale::Germany)};
        EXPECT_EQ(FormatEventStamp(t), "06.05.05 00:00:05");
    }
}

TEST(EventLog, FirstLineOnceAndNothingTouchedWhileOff) {
    QTemporaryDir dir;
    ScopedLocaleOverride l{QLocale(QLocale::English, QLocale::UnitedStates)};
    ScriptedResponder prompts;
    TEventLog log(dir.path());
    EXPECT_TRUE(log.WriteEvent("Program set to Run mode\r\n", At(2005, 6, 5)));
    EXPECT_FALSE(QDir(dir.filePath("Events")).exists());

    log.Log1Click(true);
    ASSERT_TRUE(log.LogEventsOn());
    EXPECT_TRUE(log.WriteEvent("Program set to Run mode\r\n", At(2005, 6, 5, 0, 0, 5)));
    EXPECT_TRUE(log.WriteEvent("North declared down\r\n", At(2005, 6, 5, 0, 1, 0)));
    EXPECT_EQ(ReadAll(dir.filePath("Events/20050506.evt")),
              "Event log file for Azimark\r\n06/05/05 00:00:05 Program set to Run mode\r\n"
              "06/05/05 00:01:00 North declared down\r\n");
    log.Log1Click(false); // refused: stays checked
    EXPECT_TRUE(log.LogEventsOn());
}

TEST(EventLog, AnEventLogThatCannotBeOpenedIsReportedEachTime) {
    QTemporaryDir dir;
    ScriptedResponder prompts;
    QFile blocker(dir.filePath("log"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    TEventLog log(dir.filePath("log"));
    log.LogEvents = true;
    prompts.expect("File Open Error", "Log file cannot be opened.", platform::Answer::Ok);
    prompts.expect("File Open Error", "Log file cannot be opened.", platform::Answer::Ok);
    EXPECT_FALSE(log.WriteEvent("a\r\n", At(2005, 6, 5)));
    EXPECT_FALSE(log.WriteEvent("b\r\n", At(2005, 6, 5)));
}

TEST(Logs, ADayChangeMovesBothLogsToTheNewDaysFiles) {
    QTemporaryDir dir;
    ScopedLocaleOverride l{QLocale(QLocale::German, QLocale::Germany)};
    ScriptedResponder prompts;
    TBearingLog bearings(dir.path());
    TEventLog events(dir.path());
    events.LogEvents = true;
    for (const QDateTime& t : {At(2005, 6, 5, 23, 59, 59), At(2005, 6, 6, 0, 0, 1)}) {
        ASSERT_TRUE(bearings.WriteBearing({"A", std::nullopt, 1, 1}, t));
        ASSERT_TRUE(events.WriteEvent("A is now up\r\n", t));
    }
    const std::string header(kBearingLogHeader);
    EXPECT_EQ(ReadAll(dir.filePath("200565.log")),
              header + "23:59:59\t05.06.05\tA\tNONE\tNONE\t1\t1\r\n");
    EXPECT_EQ(ReadAll(dir.filePath("200566.log")),
              header + "00:00:01\t06.06.05\tA\tNONE\tNONE\t1\t1\r\n");
    EXPECT_EQ(ReadAll(dir.filePath("Events/20050506.evt")),
              "Event log file for Azimark\r\n06.05.05 23:59:59 A is now up\r\n");
    EXPECT_EQ(ReadAll(dir.filePath("Events/20050606.evt")),
              "Event log file for Azimark\r\n06.06.05 00:00:01 A is now up\r\n");
}

TEST(BearingLine, NamesCannotShiftTheFieldsOrSplitTheLine) {
    ScopedLocaleOverride l{QLocale(QLocale::German, QLocale::Germany)};
    EXPECT_EQ(FormatBearingLine(At(2005, 6, 5), {"Hill\tTop\r\n", LoggedChannel{"A\tB", 1}, 5, 6}),
              "12:00:00\t05.06.05\tHill Top  \tA B\t1\t5\t6\r\n");
}

TEST(EventLog, AnotherWriterHoldingTheFileMakesTheOpenFail) {
    QTemporaryDir dir;
    ScriptedResponder prompts;
    TEventLog log(dir.path());
    log.LogEvents = true;
    ASSERT_TRUE(log.WriteEvent("a\r\n", At(2005, 6, 5)));
    QFile other(log.FileName(QDate(2005, 6, 5)));
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    ASSERT_EQ(flock(other.handle(), LOCK_EX | LOCK_NB), 0);
    prompts.expect("File Open Error", "Log file cannot be opened.", platform::Answer::Ok);
    EXPECT_FALSE(log.WriteEvent("b\r\n", At(2005, 6, 5)));
}
