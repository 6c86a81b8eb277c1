#include "platform/inifile.h"
#include "platform/userlocale.h"
#include "scopedenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using platform::IniFile;

namespace {

std::string readAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll().toStdString();
}

void writeAll(const std::string& path, const std::string& bytes) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// A settings file as people and older versions leave them: LF and CR ends, comments,
// blanks around names, a duplicate key, a duplicate section, bytes above 0x7F.
const char kSample[] = "; settings\n"
                       "[Sites]\n"
                       "NumSite = 2\n"
                       "NAME1=  North Hill  \n"
                       "name1=ignored duplicate\n"
                       "NAME2=\"  quoted  \"\n"
                       "NAME4='single'\n"
                       "NAME5=\"mixed'\n"
                       "LATITUDE1=51\xB0"
                       "30'10\"N\n"
                       "\n"
                       "[COM]\r\n"
                       "PORT=COM1\r\n"
                       "SPEED=2400\rPARITY=N\r\n"
                       "not a key line\r\n"
                       "[sites]\n"
                       "NAME3=in the second copy\n";

} // namespace

TEST(IniFile, ReadsWithTheWindowsRules) {
    const IniFile ini = IniFile::fromBytes(kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"SITES", "NUMSITE", "2"},        // names without regard to case
        {"sites", "Name1", "North Hill"}, // blanks trimmed, first duplicate wins
        {"SITES", "NAME2", "  quoted  "}, // one pair of quotes removed
        {"SITES", "NAME4", "single"},
        {"SITES", "NAME5", "\"mixed'"}, // not a matching pair
        {"SITES", "LATITUDE1",
         "51\xB0"
         "30'10\"N"},             // bytes kept, inner quote kept
        {"COM", "PORT", "COM1"},  // CRLF lines
        {"COM", "SPEED", "2400"}, // a lone CR ends a line too
        {"COM", "PARITY", "N"},
        {"SITES", "NAME3", "<default>"}, // a second copy of a section is not seen
        {"COM", "not a key line", "<default>"},
        {"NOPE", "PORT", "<default>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.readString(c.section, c.key, "<default>"), c.expected);
    }
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Sites", "COM"}));
    EXPECT_EQ(ini.keys("SITES"), (std::vector<std::string>{"NumSite", "NAME1", "NAME2", "NAME4",
                                                           "NAME5", "LATITUDE1"}));
    EXPECT_TRUE(ini.sectionExists("com"));
    EXPECT_TRUE(ini.valueExists("com", "port"));
    EXPECT_FALSE(ini.valueExists("com", "baud"));
}

TEST(IniFile, UntouchedLinesAreWrittenBackAsTheyWereWithCrlf) {
    IniFile ini = IniFile::fromBytes(kSample);
    // Every line end (LF, CR LF or a lone CR) is written as CR LF.
    const std::string expected = kSample;
    std::string crlf;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == '\r' && i + 1 < expected.size() && expected[i + 1] == '\n')
            continue;
        if (expected[i] == '\n' || expected[i] == '\r')
            crlf += "\r\n";
        else
            crlf += expected[i];
    }
    EXPECT_EQ(ini.toBytes(), crlf);
}

TEST(IniFile, WritesReplaceInPlaceAndAppendWhereWindowsWould) {
    IniFile ini = IniFile::fromBytes("[A]\r\nX=1\r\n; about A\r\n\r\n[B]\r\nY=2\r\n");
    ini.writeString("a", "x", "10");  // in place, first spelling kept
    ini.writeString("A", "New", "n"); // after the last non-blank line of A
    ini.writeInteger("C", "Z", 3);    // a new section at the end
    EXPECT_EQ(ini.toBytes(),
              "[A]\r\nX=10\r\n; about A\r\nNew=n\r\n\r\n[B]\r\nY=2\r\n[C]\r\nZ=3\r\n");

    IniFile dup = IniFile::fromBytes("[S]\nK=first\nK=second\n");
    dup.writeString("S", "K", "new");
    EXPECT_EQ(dup.readString("S", "K"), "new");
    EXPECT_EQ(dup.toBytes(), "[S]\r\nK=new\r\nK=second\r\n");
}

TEST(IniFile, ValuesThatWouldNotReadBackAreQuotedAndLineBreaksCannotInjectLines) {
    const std::string values[] = {"  padded ",
                                  "\"quoted\"",
                                  "'single'",
                                  "\"",
                                  "a \"middle\" quote",
                                  "",
                                  "51\xB0"
                                  "30'10\"N",
                                  "x=y;z"};
    IniFile ini;
    for (const std::string& v : values) {
        ini.writeString("S", "K", v);
        EXPECT_EQ(IniFile::fromBytes(ini.toBytes()).readString("S", "K", "<absent>"), v) << v;
    }
    ini.writeString("S", "NAME1", "evil\r\n[OTHER]\nNAME1=x");
    const IniFile back = IniFile::fromBytes(ini.toBytes());
    EXPECT_FALSE(back.sectionExists("OTHER"));
    EXPECT_EQ(back.readString("S", "NAME1"), "evil  [OTHER] NAME1=x");
}

TEST(IniFile, IntegerReads) {
    struct Case {
        const char* text;
        int expected; // default is -99
    };
    const Case cases[] = {
        {"42", 42},
        {" -7 ", -7},
        {"+5", 5},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$FF", 255},
        {"0xFFFFFFFF", -1},
        {"-0x10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", -99},
        {"0x100000000", -99},
        {"12abc", -99},
        {"", -99},
        {"0x", -99},
        {"1.5", -99},
        {"\"17\"", 17},
        {"- 5", -99},
        {"0x-5", -99},
    };
    for (const Case& c : cases) {
        const IniFile ini = IniFile::fromBytes(std::string("[S]\nK=") + c.text + "\n");
        EXPECT_EQ(ini.readInteger("S", "K", -99), c.expected) << c.text;
    }
    EXPECT_EQ(IniFile().readInteger("S", "K", 8), 8);
}

TEST(IniFile, BooleansAreWrittenOneAndZeroAndReadAsAnyInteger) {
    IniFile ini;
    ini.writeBool("S", "ON", true);
    ini.writeBool("S", "OFF", false);
    EXPECT_EQ(ini.readString("S", "ON"), "1");
    EXPECT_EQ(ini.readString("S", "OFF"), "0");
    const IniFile read = IniFile::fromBytes("[S]\nA=2\nB=-1\nC=0\nD=yes\n");
    EXPECT_TRUE(read.readBool("S", "A", false));
    EXPECT_TRUE(read.readBool("S", "B", false));
    EXPECT_FALSE(read.readBool("S", "C", true));
    EXPECT_TRUE(read.readBool("S", "D", true)); // not a number: the default
    EXPECT_FALSE(read.readBool("S", "D", false));
    EXPECT_TRUE(read.readBool("S", "MISSING", true));
}

TEST(IniFile, FloatsFollowTheUsersDecimalSeparator) {
    platform::ScopedLocaleOverride de{QLocale(QStringLiteral("de_DE"))};
    IniFile ini;
    ini.writeFloat("MAP", "X1", -1.25);
    ini.writeFloat("MAP", "Y1", 51.0);
    EXPECT_EQ(ini.readString("MAP", "X1"), "-1,25");
    EXPECT_EQ(ini.readString("MAP", "Y1"), "51");
    EXPECT_EQ(ini.readFloat("MAP", "X1", 0), -1.25);
    const IniFile dotted = IniFile::fromBytes("[MAP]\nX1=-1.25\n");
    EXPECT_EQ(dotted.readFloat("MAP", "X1", 9.5), 9.5); // another separator does not parse
}

TEST(IniFile, EraseSectionAndDeleteKeyRemoveEveryCopy) {
    IniFile ini = IniFile::fromBytes("[A]\nK=1\nK=2\nL=3\n[B]\nM=4\n[a]\nK=5\n");
    ini.deleteKey("a", "k");
    EXPECT_FALSE(ini.valueExists("A", "K"));
    EXPECT_EQ(ini.readString("A", "L"), "3");
    ini.eraseSection("A");
    EXPECT_FALSE(ini.sectionExists("A"));
    EXPECT_EQ(ini.toBytes(), "[B]\r\nM=4\r\n");
    ini.deleteKey("NOPE", "K"); // nothing to do
    ini.eraseSection("NOPE");
    EXPECT_EQ(ini.toBytes(), "[B]\r\nM=4\r\n");
}

class IniFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string path(const char* name) const {
        return dir.filePath(QLatin1String(name)).toStdString();
    }
    QStringList entries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QTemporaryDir dir;
};

TEST_F(IniFileOnDisk, MissingFileReadsAsEmptyAndSaveCreatesItAndItsFolder) {
    const std::string p = path("sub/dir/Azimark.INI");
    IniFile ini(p);
    EXPECT_TRUE(ini.sections().empty());
    ini.writeInteger("SITES", "NUMSITE", 2);
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readAll(p), "[SITES]\r\nNUMSITE=2\r\n");
    EXPECT_EQ(IniFile(p).readInteger("SITES", "NUMSITE", 0), 2);
}

TEST_F(IniFileOnDisk, SaveReplacesTheWholeFileKeepingModeAndLeavesNoTemporaryFile) {
    const std::string p = path("AzimarkServer.ini");
    writeAll(p, "; keep me\n[COM]\nPORT=COM1\n");
    ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
    IniFile ini(p);
    ini.writeString("COM", "PORT", "COM2");
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(readAll(p), "; keep me\r\n[COM]\r\nPORT=COM2\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(), QStringList{"AzimarkServer.ini"});
}

TEST_F(IniFileOnDisk, SaveWritesThroughASymbolicLink) {
    const std::string real = path("real.ini");
    const std::string link = path("link.ini");
    writeAll(real, "[A]\nK=1\n");
    std::filesystem::create_symlink(real, link);
    IniFile ini(link);
    ini.writeInteger("A", "K", 2);
    ASSERT_TRUE(ini.save());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readAll(real), "[A]\r\nK=2\r\n");
}

TEST_F(IniFileOnDisk, FailuresAreReportedAndLeaveTheDiskAsItWas) {
    writeAll(path("plainfile"), "x");
    IniFile underFile(path("plainfile/settings.ini")); // a folder that is a file
    underFile.writeInteger("A", "K", 1);
    EXPECT_FALSE(underFile.save());
    EXPECT_EQ(readAll(path("plainfile")), "x");

    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.ini")); // the name is a folder
    IniFile ontoFolder(path("taken.ini"));
    EXPECT_FALSE(ontoFolder.reload());
    ontoFolder.writeInteger("A", "K", 1);
    EXPECT_FALSE(ontoFolder.save());
    EXPECT_TRUE(QFileInfo(dir.filePath("taken.ini")).isDir());

    EXPECT_FALSE(IniFile().save()); // no path
    EXPECT_EQ(entries(), (QStringList{"plainfile", "taken.ini"}));
}

// A save that fails part-way (the disk full after some bytes, a failed flush or rename)
// reports the failure and leaves the previous file whole, with no temporary file beside it.
TEST_F(IniFileOnDisk, SaveThatFailsPartWayLeavesThePreviousFileWhole) {
    const std::string p = path("Azimark.INI");
    const std::string before = "[SITES]\r\nNUMSITE=2\r\nNAME1=North Hill\r\n";
    struct Case {
        const char* what;
        std::size_t writable; // bytes the disk takes before it is full
        bool fsyncFails;
        bool renameFails;
    };
    const Case cases[] = {
        {"disk full at once", 0, false, false},
        {"disk full mid-line", 7, false, false},
        {"disk full before the last byte", 60, false, false},
        {"flush fails", SIZE_MAX, true, false},
        {"rename fails", SIZE_MAX, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(p, before);
        IniFile ini(p);
        ini.writeString("SITES", "NAME1", "a much longer name than the one on the disk now");
        ini.writeInteger("SITES", "NUMSITE", 3);
        ASSERT_GT(ini.toBytes().size(), 61u);
        auto calls = IniFile::SaveCalls::system();
        std::size_t left = c.writable;
        calls.write = [&](int fd, const void* data, std::size_t n) -> ssize_t {
            if (left == 0) {
                errno = ENOSPC;
                return -1;
            }
            const ssize_t r = ::write(fd, data, std::min(n, left));
            left -= static_cast<std::size_t>(std::max<ssize_t>(r, 0));
            return r;
        };
        if (c.fsyncFails)
            calls.fsync = [](int) {
                errno = EIO;
                return -1;
            };
        if (c.renameFails)
            calls.rename = [](const char*, const char*) {
                errno = EXDEV;
                return -1;
            };
        EXPECT_FALSE(ini.save(calls));
        EXPECT_EQ(readAll(p), before);
        EXPECT_EQ(entries(), QStringList{"Azimark.INI"});
    }
}

// The file is replaced, never rewritten in place: the new data goes to another file, which is
// flushed to the disk before it is renamed over the old one (and the folder after the rename).
// A reader holding the old file still reads it whole.
TEST_F(IniFileOnDisk, SaveFlushesANewFileAndRenamesItOverTheOld) {
    const std::string p = path("AzimarkServer.ini");
    writeAll(p, "[COM]\r\nPORT=COM1\r\n");
    struct stat old {};
    ASSERT_EQ(::stat(p.c_str(), &old), 0);
    QFile reader(QString::fromStdString(p));
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

    std::vector<std::string> log;
    std::map<int, ino_t> inodes;
    auto calls = IniFile::SaveCalls::system();
    calls.write = [&](int fd, const void* data, std::size_t n) {
        struct stat st {};
        ::fstat(fd, &st);
        inodes[fd] = st.st_ino;
        log.push_back("write " + std::to_string(fd));
        return ::write(fd, data, n);
    };
    calls.fsync = [&](int fd) {
        log.push_back("fsync " + std::to_string(fd));
        return ::fsync(fd);
    };
    calls.rename = [&](const char* from, const char* to) {
        EXPECT_EQ(std::filesystem::path(from).parent_path(),
                  std::filesystem::path(to).parent_path());
        EXPECT_EQ(std::string(to), p);
        log.push_back("rename");
        return ::rename(from, to);
    };
    IniFile ini(p);
    ini.writeString("COM", "PORT", "COM2");
    ASSERT_TRUE(ini.save(calls));

    ASSERT_FALSE(inodes.empty());
    const int dataFd = inodes.begin()->first;
    EXPECT_EQ(inodes.size(), 1u) << "the data went to more than one file";
    EXPECT_NE(inodes.begin()->second, old.st_ino) << "the old file was written in place";
    const auto at = [&](const std::string& entry) {
        return std::find(log.begin(), log.end(), entry) - log.begin();
    };
    const auto lastWrite = std::find(log.rbegin(), log.rend(), "write " + std::to_string(dataFd));
    const auto flush = at("fsync " + std::to_string(dataFd));
    const auto rename = at("rename");
    ASSERT_LT(rename, static_cast<long>(log.size())) << "no rename";
    EXPECT_LT(flush, rename) << "renamed before the data was flushed";
    EXPECT_GT(flush, log.rend() - lastWrite - 1) << "flushed before the last write";
    EXPECT_GT(std::count_if(log.begin() + rename, log.end(),
                            [](const std::string& e) { return e.rfind("fsync", 0) == 0; }),
              0)
        << "the folder was not flushed after the rename";

    EXPECT_EQ(readAll(p), "[COM]\r\nPORT=COM2\r\n");
    EXPECT_EQ(reader.readAll().toStdString(), "[COM]\r\nPORT=COM1\r\n");
    EXPECT_EQ(entries(), QStringList{"AzimarkServer.ini"});
}

TEST_F(IniFileOnDisk, ReloadDropsUnsavedChanges) {
    const std::string p = path("a.ini");
    writeAll(p, "[A]\nK=1\n");
    IniFile ini(p);
    ini.writeInteger("A", "K", 2);
    EXPECT_TRUE(ini.reload());
    EXPECT_EQ(ini.readInteger("A", "K", 0), 1);
}

TEST(RegistryIni, KeyPathsBecomeFilesUnderTheUsersConfigFolder) {
    ScopedEnv cfg("DFSUITE_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(platform::userConfigDir(), "/tmp/cfg");
    struct Case {
        const char* key;
        const char* path;
    };
    const Case cases[] = {
        {"Software\\Halvane\\Quorin", "/tmp/cfg/registry/Halvane/Quorin.ini"},
        {"software\\Halvane\\Quorin\\", "/tmp/cfg/registry/Halvane/Quorin.ini"},
        {"Halvane\\Quorin", "/tmp/cfg/registry/Halvane/Quorin.ini"},
        {"Software\\..\\..\\etc\\passwd", "/tmp/cfg/registry/_/_/etc/passwd.ini"},
        {"Software\\a/b\\c:d", "/tmp/cfg/registry/a_b/c_d.ini"},
        {"Software", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::registryIniPath(c.key), c.path) << c.key;
}

TEST(UserConfigDir, FallsBackToXdgAndHome) {
    ScopedEnv cfg("DFSUITE_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", "/home/op");
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
        EXPECT_EQ(platform::userConfigDir(), "/xdg/dfsuite");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative"); // not absolute: ignored, as XDG says
        EXPECT_EQ(platform::userConfigDir(), "/home/op/.config/dfsuite");
    }
}
