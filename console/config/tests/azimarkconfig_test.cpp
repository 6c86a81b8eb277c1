#include "config/azimarkconfig.h"

#include "platform/userlocale.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace azconfig;

namespace {

platform::IniFile fileOf(const std::string& text) {
    return platform::IniFile::fromBytes(text);
}

} // namespace

TEST(AzimarkConfig, MissingFileGivesEveryDefault) {
    const platform::IniFile empty;
    EXPECT_EQ(ReadOptions(empty), TOptions{});
    EXPECT_EQ(ReadChannels(empty), TChannels{});
    EXPECT_EQ(ReadScan(empty), TScan{});
    EXPECT_EQ(ReadView(empty), TView{});
    // COM1 is checked but no port was chosen; Auto sampling delay.
    const TCom com = ReadCom(empty);
    EXPECT_EQ(com.COMPORT, 0);
    EXPECT_EQ(com.DELAY, 0u);
    const TOptions o = ReadOptions(empty);
    EXPECT_EQ(o.DFRESPONSETIME, 500);
    EXPECT_EQ(o.IPDFRESPONSETIME, 5000);
    EXPECT_EQ(o.RESPONSELIMIT, 10);
    EXPECT_TRUE(o.SOUNDALERT);
    EXPECT_EQ(ReadView(empty).BEARING, true);
}

// The sampling delay and the port are normalised on reading and written back normalised.
TEST(AzimarkConfig, ComSectionIsNormalised) {
    struct Case {
        const char* text;
        int port;            // as read
        std::uint32_t delay; // as read
        const char* written; // COM section as written back
    } const cases[] = {
        {"[COM]\nCOMPORT=2\nDELAY=50\n", 2, 50, "[COM]\r\nCOMPORT=2\r\nDELAY=50\r\n"},
        {"[COM]\nCOMPORT=7\nDELAY=150\n", 7, 150, "[COM]\r\nCOMPORT=7\r\nDELAY=150\r\n"},
        // COM10 does not exist: COM1 stays checked, the port unset; written as the checked item.
        {"[COM]\nCOMPORT=9\nDELAY=30\n", -1, 0, "[COM]\r\nCOMPORT=0\r\nDELAY=0\r\n"},
        {"[COM]\nCOMPORT=-1\nDELAY=-25\n", -1, 0, "[COM]\r\nCOMPORT=0\r\nDELAY=0\r\n"},
        {"[COM]\nCOMPORT=x\nDELAY=25ms\n", 0, 0, "[COM]\r\nCOMPORT=0\r\nDELAY=0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TCom com = ReadCom(fileOf(c.text));
        EXPECT_EQ(com.COMPORT, c.port);
        EXPECT_EQ(com.DELAY, c.delay);
        platform::IniFile out;
        WriteCom(out, com);
        EXPECT_EQ(out.toBytes(), c.written);
    }
}

TEST(AzimarkConfig, UnparsableOrNegativeValuesGiveDefaults) {
    const auto ini = fileOf("[OPTIONS]\nDFRESPONSETIME=-1\nPOLLTIME=fast\nRESPONSELIMIT=3\n"
                            "STDDEV=two\nSOUNDALERT=0\nDISPMIN=7\n"
                            "[SCAN]\nDWTIME=-100\nDELAY=2500\n"
                            "[VIEW]\nBEARING=0\nLOGGING=1\nZOOM=-2\n");
    const TOptions o = ReadOptions(ini);
    EXPECT_EQ(o.DFRESPONSETIME, 500);
    EXPECT_EQ(o.POLLTIME, 500);
    EXPECT_EQ(o.RESPONSELIMIT, 3);
    EXPECT_EQ(o.STDDEV, 2);
    EXPECT_FALSE(o.SOUNDALERT);
    EXPECT_TRUE(o.DISPMIN); // any nonzero integer is true
    const TScan s = ReadScan(ini);
    EXPECT_EQ(s.DWTIME, 15000);
    EXPECT_EQ(s.DELAY, 2500);
    const TView v = ReadView(ini);
    EXPECT_FALSE(v.BEARING);
    EXPECT_TRUE(v.LOGGING);
    EXPECT_EQ(v.ZOOM, -2); // zoomed out twice: a level, not a time
}

// The track's speed limit: a file without it reads 120 km/h and is written back without it;
// a value outside 1..1000 km/h, or none that parses, is read as 120 and reported.
TEST(AzimarkConfig, SpeedLimitIsKeptWithinItsBounds) {
    struct Case {
        const char* stored; // nullptr: no key
        int read;
        bool corrected;
    } const cases[] = {
        {nullptr, 120, false}, {"250", 250, false}, {"1", 1, false},
        {"1000", 1000, false}, {"0", 120, true},    {"1001", 120, true},
        {"-60", 120, true},    {"fast", 120, true}, {"", 120, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        const std::string text = std::string("[OPTIONS]\r\nPOLLTIME=900\r\n") +
                                 (c.stored ? "SPEEDLIMIT=" + std::string(c.stored) + "\r\n" : "");
        platform::IniFile ini = fileOf(text);
        std::vector<TCorrection> corrected;
        const TOptions o = ReadOptions(ini, &corrected);
        EXPECT_EQ(o.SPEEDLIMIT, c.read);
        ASSERT_EQ(corrected.size(), c.corrected ? 1u : 0u);
        if (c.corrected) {
            EXPECT_EQ(corrected[0].Key, "SPEEDLIMIT");
            EXPECT_EQ(corrected[0].Stored, c.stored);
            EXPECT_EQ(corrected[0].Read, "120");
        }
        WriteOptions(ini, o);
        const auto back = fileOf(ini.toBytes());
        EXPECT_EQ(back.valueExists("OPTIONS", "SPEEDLIMIT"), c.stored != nullptr);
        EXPECT_EQ(ReadOptions(back).SPEEDLIMIT, c.read);
    }
    // Set once, it is written.
    platform::IniFile out;
    TOptions o;
    o.SPEEDLIMIT = 60;
    WriteOptions(out, o);
    EXPECT_EQ(out.readString("OPTIONS", "SPEEDLIMIT"), "60");
}

TEST(AzimarkConfig, EverySectionRoundTrips) {
    TOptions o;
    o.DFRESPONSETIME = 300;
    o.RXRESPONSETIME = 350;
    o.IPDFRESPONSETIME = 7000;
    o.IPRXRESPONSETIME = 8000;
    o.RESPONSELIMIT = 4;
    o.GRAYTIME = 20000;
    o.TIMEOUT = 40000;
    o.POLLTIME = 900;
    o.STDDEV = 2.75;
    o.DISPMIN = true;
    o.LOWVALUE = "$h$abc";
    o.SITECHECK = 1;
    o.CHANCHECK = 1;
    o.DFCHECK = 1;
    o.SCANCHECK = 1;
    o.SERCHECK = 1;
    o.SAMPCHECK = 1;
    o.LOGCHECK = 1;
    o.CALCHECK = 1;
    o.ONEDOWNSOUND = "/home/op/sounds/one.wav";
    o.TWODOWNSOUND = "/home/op/sounds/caf\xE9.wav"; // Windows-1252 bytes kept
    o.SOUNDALERT = false;
    o.ONESOUNDINTERVAL = 3000;
    o.TWOSOUNDINTERVAL = 2000;
    o.PRCHANNAME = "Tower";
    o.PRINTERVAL = 60000;
    o.PLAYBACK = true;
    o.RECORD = true;
    o.GEODESIC = true;
    o.REJECT = true;
    o.COTSEND = true;
    o.COTADDR = "192.168.1.20";
    o.COTPORT = 4242;

    TChannels c;
    c.Channels = {
        {"Tower", 145.5, 0, true}, {"Ops", 433.125, 1, false}, {"CHANNEL3", 100, 2, true}};
    c.Selected = 2;
    const TScan s{true, true, 12000, 3000, true, 4000};
    const TView v{false, true, true, true, true, 2, 340, 120, true};
    const TCom com{5, 100};

    platform::IniFile out;
    WriteOptions(out, o);
    WriteChannels(out, c);
    WriteScan(out, s);
    WriteView(out, v);
    WriteCom(out, com);
    const auto back = platform::IniFile::fromBytes(out.toBytes());
    EXPECT_EQ(ReadOptions(back), o);
    EXPECT_EQ(ReadChannels(back), c);
    EXPECT_EQ(ReadScan(back), s);
    EXPECT_EQ(ReadView(back), v);
    EXPECT_EQ(ReadCom(back), com);
}

TEST(AzimarkConfig, FloatsUseTheUsersDecimalSeparator) {
    platform::ScopedLocaleOverride german(QLocale(QLocale::German, QLocale::Germany));
    TChannels c;
    c.Channels = {{"Tower", 145.525, 0, true}};
    platform::IniFile out;
    WriteChannels(out, c);
    EXPECT_EQ(out.readString("CHANNELS", "FREQUENCY1"), "145,525");
    EXPECT_EQ(ReadChannels(out).Channels.at(0).Frequency, 145.525);
}

TEST(AzimarkConfig, ChannelsAreWrittenAfresh) {
    auto ini = fileOf("[CHANNELS]\nNUMCHANNELS=3\nSELECTED=2\nNAME1=A\nNAME2=B\nNAME3=C\n"
                      "FREQUENCY3=150\n");
    TChannels c = ReadChannels(ini);
    ASSERT_EQ(c.Channels.size(), 3u);
    EXPECT_EQ(c.Channels[2].Frequency, 150);
    EXPECT_EQ(c.Selected, 2);
    c.Channels.pop_back();
    c.Selected = -1; // none selected: SELECTED is not written, and reads back as none
    WriteChannels(ini, c);
    EXPECT_FALSE(ini.valueExists("CHANNELS", "NAME3"));
    EXPECT_FALSE(ini.valueExists("CHANNELS", "SELECTED"));
    EXPECT_EQ(ReadChannels(ini).Selected, -1);
    // Defaults of absent channel keys.
    const TChannels d = ReadChannels(fileOf("[CHANNELS]\nNUMCHANNELS=1\n"));
    EXPECT_EQ(d.Channels.at(0), (TChannelEntry{"CHANNEL1", 100, 0, true}));
    // A selection beyond the list is none.
    EXPECT_EQ(ReadChannels(fileOf("[CHANNELS]\nNUMCHANNELS=1\nSELECTED=4\n")).Selected, -1);
}

TEST(AzimarkConfig, OlderFileIsAdoptedOnlyWhenTheCurrentOneIsMissing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir home(dir.path());
    const QString older = home.filePath("azmconf.ini");
    const QString current = ConfigPath(home);
    EXPECT_TRUE(current.endsWith("/Azimark.INI"));

    EXPECT_FALSE(AdoptOlderConfig(home)); // neither exists

    {
        QFile f(older);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[OPTIONS]\r\nPOLLTIME=800\r\n");
    }
    EXPECT_TRUE(AdoptOlderConfig(home));
    EXPECT_FALSE(QFile::exists(older));
    TConfigStore store(current);
    EXPECT_EQ(ReadOptions(store.Ini()).POLLTIME, 800);

    // Both exist: the current file wins and the older one is left alone.
    {
        QFile f(older);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[OPTIONS]\r\nPOLLTIME=999\r\n");
    }
    EXPECT_FALSE(AdoptOlderConfig(home));
    EXPECT_TRUE(QFile::exists(older));
    EXPECT_EQ(ReadOptions(TConfigStore(current).Ini()).POLLTIME, 800);
}

TEST(AzimarkConfig, StoreKeepsOtherSectionsWhenSaving) {
    QTemporaryDir dir;
    const QString path = ConfigPath(QDir(dir.path()));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[SITES]\r\nNUMSITE=1\r\nNAME1=North\r\n[MAP]\r\nNUMMAPS=0\r\n");
    }
    TConfigStore store(path);
    TView v;
    v.ESTPOS = true;
    WriteView(store.Ini(), v);
    ASSERT_TRUE(store.Save());
    const platform::IniFile back(path.toStdString());
    EXPECT_EQ(back.readString("SITES", "NAME1"), "North");
    EXPECT_TRUE(back.readBool("VIEW", "ESTPOS", false));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}
