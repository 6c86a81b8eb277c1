#include "filemanager/filemanager.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace filemanager;

namespace {

// A program home with log folders of generated files, each modified at a chosen moment.
struct FileManager : ::testing::Test {
    QTemporaryDir home;
    QTemporaryDir outside;
    const QDateTime base = Limit(QDate(2026, 6, 10), QTime(12, 0, 0));

    void SetUp() override {
        QDir(home.path()).mkpath(QStringLiteral("log/Playback"));
        QDir(home.path()).mkpath(QStringLiteral("log/Events"));
    }
    QString path(const QString& relative) const { return home.filePath(relative); }
    void make(const QString& relative, const QDateTime& modified) {
        QFile f(path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << relative.toStdString();
        f.write("x\r\n");
        f.flush();
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }
    static TDateRange before(const QDateTime& b) { return {TRangeChoice::ModifiedBefore, b, {}}; }
    static TDateRange between(const QDateTime& b, const QDateTime& e) {
        return {TRangeChoice::ModifiedBetween, b, e};
    }
};

} // namespace

TEST(DateRange, LimitsAndCoverage) {
    const QDateTime b = Limit(QDate(2026, 6, 10), QTime(8, 30, 15, 900));
    EXPECT_EQ(b, QDateTime(QDate(2026, 6, 10), QTime(8, 30, 15)));
    const QDateTime e = b.addDays(2);
    struct Case {
        TDateRange range;
        QDateTime modified;
        bool covered;
    } const cases[] = {
        {{TRangeChoice::None, b, e}, b.addYears(-5), false},
        {{TRangeChoice::ModifiedBefore, b, e}, b.addSecs(-1), true},
        {{TRangeChoice::ModifiedBefore, b, e}, b, true},
        {{TRangeChoice::ModifiedBefore, b, e}, b.addMSecs(700), true}, // the same second
        {{TRangeChoice::ModifiedBefore, b, e}, b.addSecs(1), false},
        {{TRangeChoice::ModifiedBefore, b, e}, e.addDays(-1), false}, // End plays no part
        {{TRangeChoice::ModifiedBetween, b, e}, b, true},
        {{TRangeChoice::ModifiedBetween, b, e}, e, true},
        {{TRangeChoice::ModifiedBetween, b, e}, b.addSecs(-1), false},
        {{TRangeChoice::ModifiedBetween, b, e}, e.addSecs(1), false},
        {{TRangeChoice::ModifiedBetween, e, b}, b.addDays(1), false}, // begin after end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modified.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(c.range.Covers(c.modified), c.covered);
    }
}

TEST_F(FileManager, EachFrameJudgesItsOwnFilesInEveryFolderOfItsKind) {
    make("log/2026601.log", base.addDays(-9));
    make("log/2026609.log", base.addDays(-1));
    make("log/2026610.LOG", base); // exactly at the limit, upper-case extension
    make("log/2026611.log", base.addDays(1));
    make("log/old.bpb", base.addDays(-3)); // playback in "log"
    make("log/Playback/2026608.bpb", base.addDays(-2));
    make("log/Playback/2026612.bpb", base.addDays(2));
    make("log/x.evt", base.addDays(-30));
    make("log/Events/20260106.evt", base.addDays(-4));
    make("log/Events/20261006.evt", base.addDays(3));
    make("log/notes.txt", base.addDays(-100));        // no kind of ours
    make("log/Events/stray.log", base.addDays(-100)); // a log file outside "log" itself

    // All on None: nothing goes.
    TDeleteReport r = DeleteFiles(QDir(home.path()), {});
    EXPECT_EQ(r.Deleted, 0);

    r = DeleteFiles(QDir(home.path()), {before(base), between(base.addDays(-3), base.addDays(-2)),
                                        between(base.addDays(5), base.addDays(-5))});
    EXPECT_EQ(r.Deleted, 5);
    EXPECT_EQ(r.DeletedOfKind, (std::array<int, 3>{3, 2, 0}));
    EXPECT_TRUE(r.Failed.empty());
    for (const char* gone : {"log/2026601.log", "log/2026609.log", "log/2026610.LOG", "log/old.bpb",
                             "log/Playback/2026608.bpb"})
        EXPECT_FALSE(exists(QString::fromLatin1(gone))) << gone;
    for (const char* kept :
         {"log/2026611.log", "log/Playback/2026612.bpb", "log/x.evt", "log/Events/20260106.evt",
          "log/Events/20261006.evt", "log/notes.txt", "log/Events/stray.log"})
        EXPECT_TRUE(exists(QString::fromLatin1(kept))) << kept;

    r = DeleteFiles(QDir(home.path()),
                    {TDateRange{}, TDateRange{}, between(base.addDays(-30), base)});
    EXPECT_EQ(r.Deleted, 2);
    EXPECT_FALSE(exists(QStringLiteral("log/x.evt")));
    EXPECT_FALSE(exists(QStringLiteral("log/Events/20260106.evt")));
}

// Links, folders and names that lead out of the log folders are never deleted, nor what they
// point to.
TEST_F(FileManager, NothingOutsideTheLogFoldersIsDeleted) {
    const QString victim = outside.filePath(QStringLiteral("precious.log"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.setFileTime(base.addYears(-1), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFile::link(victim, path(QStringLiteral("log/link.log"))));
    ASSERT_TRUE(QFile::link(outside.path(), path(QStringLiteral("log/up.log"))));
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("log/folder.log")));
    make("log/..log", base.addDays(-2)); // a plain file whose name starts with dots is ours
    // A Playback folder that is a link to a folder outside.
    ASSERT_TRUE(QDir(path(QStringLiteral("log/Playback"))).removeRecursively());
    {
        QFile f(outside.filePath(QStringLiteral("other.bpb")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.setFileTime(base.addYears(-1), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFile::link(outside.path(), path(QStringLiteral("log/Playback"))));

    const TDeleteReport r =
        DeleteFiles(QDir(home.path()), {before(base), before(base), before(base)});
    EXPECT_EQ(r.Deleted, 1);
    EXPECT_FALSE(exists(QStringLiteral("log/..log")));
    EXPECT_TRUE(QFileInfo::exists(victim));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("other.bpb"))));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("log/link.log"))).isSymLink());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("log/folder.log"))).isDir());
    EXPECT_EQ(r.RefusedFolders, (std::vector<QString>{path(QStringLiteral("log/Playback"))}));
    EXPECT_EQ(r.LeftAlone.size(), 3u);
}

TEST_F(FileManager, LogFolderThatIsALinkIsRefusedAsAWhole) {
    QDir(path(QStringLiteral("log"))).removeRecursively();
    {
        QFile f(outside.filePath(QStringLiteral("a.log")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.setFileTime(base.addYears(-1), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFile::link(outside.path(), path(QStringLiteral("log"))));
    const TDeleteReport r = DeleteFiles(QDir(home.path()), {before(base), {}, {}});
    EXPECT_EQ(r.Deleted, 0);
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("a.log"))));
    EXPECT_EQ(r.RefusedFolders.size(), 1u);
    // Without any log folder there is simply nothing to delete.
    QFile::remove(path(QStringLiteral("log")));
    EXPECT_TRUE(DeleteFiles(QDir(home.path()), {before(base), {}, {}}).RefusedFolders.empty());
}

TEST(FileManagerNames, OnlyPlainNamesMayBeRemoved) {
    for (const char* bad : {"", ".", "..", "../x.log", "a/b.log", "..\\x.log", "/etc/x.log"})
        EXPECT_FALSE(IsPlainName(bad)) << bad;
    for (const char* good : {"2026610.log", "..log", "a..b.evt", ".hidden.bpb"})
        EXPECT_TRUE(IsPlainName(good)) << good;
    EXPECT_FALSE(IsPlainName(std::string("a\0b.log", 7)));
}
