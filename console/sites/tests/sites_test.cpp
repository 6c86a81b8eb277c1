// The site collection: look-ups, the drawing layer and its repaints, bearings and their ageing,
// the reply handlers, and the site list in the configuration file.
#include "sites/sites.h"
#include "sitestestsupport.h"

#include "dfproto/bearing.h"
#include "platform/inifile.h"
#include "platform/messagewindow.h"
#include "platform/tickcount.h"
#include "platform/winmsg.h"
#include "qtwait.h"
#include "scriptedresponder.h"
#include "transport/zsocket.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using sites::TDisplayState;
using sites::TSite;
using sites::TSites;

// The demo region's square-pixel map: 47..48 N, 123..121.5 W, 1013 x 1000 pixels.
geo::TMapTransform DemoMap() {
    geo::TMapTransform m;
    m.SetSize(1013, 1000);
    m.SetMapCoordinates({-123.0, 47.0, -121.5, 48.0});
    m.CalcTransformParms();
    return m;
}

std::unique_ptr<TSite> MakeSite(const std::string& name, std::uint8_t df, double lat, double lon,
                                std::uint8_t rx = 0) {
    auto s = std::make_unique<TSite>(geo::TLocation::fromDegrees(lat, lon));
    s->SetName(name);
    s->SetDFAddress(df);
    s->SetRXAddress(rx);
    return s;
}

using sitestest::EventLog;
using sitestest::MainWindow;

// The four sites of the demo scenario, on the demo map.
class SitesTest : public ::testing::Test {
protected:
    void SetUp() override {
        sites.SetMainWindow(main.window.handle());
        sites.EventLog = &log;
        sites.OnRepaint = [this](const QRegion& r) { repainted += r; };
        north = &sites.AddSite(MakeSite("North", 1, 47.80, -122.30));
        east = &sites.AddSite(MakeSite("East", 2, 47.45, -121.85));
        south = &sites.AddSite(MakeSite("South", 3, 47.15, -122.45, 0x48));
        west = &sites.AddSite(MakeSite("West", 4, 47.55, -122.75));
        sites.SetMap(&map);
        repainted = QRegion();
    }
    void reply(void (TSites::*handler)(pollcom::TSerialCommand*, const std::uint8_t*, std::int32_t,
                                       bool&),
               std::vector<std::uint8_t> frame, bool expectConsumed = true) {
        bool gotIt = false;
        (sites.*handler)(&cmd, frame.data(), static_cast<std::int32_t>(frame.size()), gotIt);
        EXPECT_EQ(gotIt, expectConsumed);
    }
    void pump() { testsupport::pumpFor(5); }

    geo::TMapTransform map = DemoMap();
    MainWindow main;
    EventLog log;
    TSites sites;
    pollcom::TSerialCommand cmd{"Poll"};
    TSite *north = nullptr, *east = nullptr, *south = nullptr, *west = nullptr;
    QRegion repainted;
};

// The sites the dial-up calls: the enabled modem sites in list order, seen through the adapter.
TEST_F(SitesTest, ModemSitesForTheDialUp) {
    for (TSite* s : {west, east, north})
        s->SetModemEnabled(true);
    east->SetEnabled(false);
    west->SetPhoneNumber("5551234");
    EXPECT_EQ(sites.ModemSites(), (std::vector<TSite*>{north, west}));
    sites::TSiteModem modem(*west);
    EXPECT_EQ(modem.Name(), "West");
    EXPECT_EQ(modem.TelephoneNumber(), "5551234");
    modem.SetModemReady(true);
    EXPECT_TRUE(west->ModemReady());
    sites.ClearModemReady();
    EXPECT_FALSE(west->ModemReady());
}

TEST_F(SitesTest, LookUps) {
    EXPECT_EQ(sites.FindDFSite(3), south);
    EXPECT_EQ(sites.FindDFSite(std::string("West")), west);
    EXPECT_EQ(sites.FindDFSite(std::string("west")), nullptr);
    EXPECT_EQ(sites.FindRXSite(0x48), south);
    EXPECT_EQ(sites.FindDFSite(9), nullptr);
    EXPECT_EQ(sites.GetSiteCount(), 4);

    east->SetEnabled(false);
    west->SetNetworkEnabled(true);
    EXPECT_EQ(sites.GetEnabledCount(), 3);
    EXPECT_EQ(sites.GetFirstPolledSite(), north);
    EXPECT_EQ(sites.NextPolledSite(north), south);
    EXPECT_EQ(sites.NextPolledSite(south), nullptr); // West is networked
    EXPECT_EQ(sites.GetFirstEnabledSite(), north);
    EXPECT_EQ(sites.NextEnabledSite(north), south);
    EXPECT_EQ(sites.NextEnabledSite(south), west);
    EXPECT_EQ(sites.SiteIndex(west), 2);
    EXPECT_EQ(sites.SiteWithIndex(1), south);
    EXPECT_EQ(sites.SiteWithIndex(3), nullptr);
    EXPECT_TRUE(sites.GetNeedCom());
    EXPECT_FALSE(sites.ScanSitesForModem());
    south->SetModemEnabled(true);
    EXPECT_TRUE(sites.ScanSitesForModem());

    // Markers: disabled sites are found too.
    EXPECT_EQ(sites.PtInSite(east->ScreenX(), east->ScreenY()), east);
    EXPECT_EQ(sites.PtInSite(0, 0), nullptr);
    const std::string wanted = "East";
    EXPECT_EQ(TSites::FindSite(
                  sites.Sites(),
                  [](const TSite& s, const void* d) {
                      return s.Name() == *static_cast<const std::string*>(d);
                  },
                  &wanted),
              east);
}

TEST_F(SitesTest, TwoSitesWithOneAddressTheFirstGetsEveryReply) {
    TSite& twin = sites.AddSite(MakeSite("Twin", 2, 47.30, -122.0));
    reply(&TSites::BrgRcvd, {2, 45, 0x41}); // 45 degrees, signal 0
    EXPECT_EQ(east->Bearing(), 45);
    EXPECT_EQ(twin.Bearing(), -1);
    reply(&TSites::HWRcvd, {2, 'H', '4', '7', '0', '0', 'B'});
    EXPECT_EQ(east->HWVersion(), "H4700B");
    EXPECT_EQ(twin.HWVersion(), "");
}

long Area(const QRegion& r) {
    long a = 0;
    for (const QRect& rect : r)
        a += static_cast<long>(rect.width()) * rect.height();
    return a;
}

std::vector<std::uint8_t> BearingFrame(std::uint8_t address, int degrees, int signal) {
    const auto b = dfproto::EncodeBearing(degrees, signal).value();
    return {address, b[0], b[1]};
}

TEST_F(SitesTest, BearingReply) {
    north->SetMissedPolls(4);
    reply(&TSites::BrgRcvd, BearingFrame(1, 250, 5));
    EXPECT_EQ(north->Bearing(), 250);
    EXPECT_EQ(north->Signal(), 5);
    EXPECT_EQ(north->MissedPolls(), 0);
    EXPECT_FALSE(north->NoBearing());
    EXPECT_EQ(north->DisplayState(), TDisplayState::Fresh);
    EXPECT_TRUE(repainted.contains(QPoint(north->ScreenX() - 50, north->ScreenY() + 18)));
    // A bearing update repaints the line, not the whole map.
    EXPECT_LT(Area(repainted), map.Width() * map.Height() / 20);
    pump();
    EXPECT_EQ(main.count(platform::WM_NEW_BEARING), 1);
    EXPECT_EQ(sites.SiteFromMessage(main.got.back().second), north);

    // Wrong length, unknown address: ignored, not consumed.
    reply(&TSites::BrgRcvd, {1, 10, 0x41, 0}, false);
    reply(&TSites::BrgRcvd, BearingFrame(9, 10, 1), false);
    EXPECT_EQ(north->Bearing(), 250);
}

TEST_F(SitesTest, DownSiteComingUp) {
    // A no-bearing answer from a down site brings it up without a line.
    south->MarkDown();
    reply(&TSites::BrgRcvd, {3, 0x00, 0x3F});
    EXPECT_EQ(south->Bearing(), -1);
    EXPECT_EQ(south->DisplayState(), TDisplayState::None);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "South is now up\r\n");
    // A no-bearing answer from an up site logs nothing.
    reply(&TSites::BrgRcvd, {3, 0x00, 0x80});
    EXPECT_EQ(log.lines.size(), 1u);
    pump();
    EXPECT_EQ(main.count(platform::WM_NO_BEARING), 2);

    // A bearing from a down site: " is now up" once, and the bearing is drawn.
    west->MarkDown();
    reply(&TSites::BrgRcvd, BearingFrame(4, 95, 2));
    reply(&TSites::BrgRcvd, BearingFrame(4, 96, 2));
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1], "West is now up\r\n");
    EXPECT_EQ(west->Bearing(), 96);
    EXPECT_GE(west->LineEndX(), 0);
    EXPECT_EQ(west->LineEndX(), map.Width());
}

TEST_F(SitesTest, PositionFromTheDemoSites) {
    sites.SetShowPosition(true);
    sites.SetShowEllipse(true);
    // True bearings from the sites to 47.50 N 122.30 W (flat earth at the map's middle).
    reply(&TSites::BrgRcvd, BearingFrame(1, 180, 5));
    EXPECT_FALSE(sites.PosEst().Valid); // one bearing
    reply(&TSites::BrgRcvd, BearingFrame(2, 279, 5));
    reply(&TSites::BrgRcvd, BearingFrame(3, 16, 5));
    reply(&TSites::BrgRcvd, BearingFrame(4, 99, 5));
    ASSERT_TRUE(sites.PosEst().Valid);
    const geo::TLocation at = map.ScreenToMap(QPoint(sites.PosEst().X, sites.PosEst().Y));
    EXPECT_NEAR(at.Latitude.ToDegrees(), 47.50, 0.01);
    EXPECT_NEAR(at.Longitude.ToDegrees(), -122.30, 0.015);

    // The overlay draws sites, then the ellipse, then the marker.
    QImage img(map.Width(), map.Height(), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        sites.Paint(p);
    }
    EXPECT_EQ(img.pixelColor(sites.PosEst().X, sites.PosEst().Y), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(north->ScreenX(), north->ScreenY()), QColor(Qt::black));

    // With both displays off, bearings no longer move the estimate.
    sites.SetShowPosition(false);
    sites.SetShowEllipse(false);
    const int x = sites.PosEst().X, y = sites.PosEst().Y;
    reply(&TSites::BrgRcvd, BearingFrame(1, 170, 5));
    EXPECT_EQ(sites.PosEst().X, x);
    EXPECT_EQ(sites.PosEst().Y, y);
    EXPECT_TRUE(sites.PosEst().Valid);

    // Off mode: bearings and estimate cleared.
    sites.Halt();
    EXPECT_FALSE(sites.PosEst().Valid);
    for (const auto& s : sites.Sites()) {
        EXPECT_EQ(s->Bearing(), -1);
        EXPECT_EQ(s->LineEndX(), -1);
    }
}

TEST_F(SitesTest, AgeingSurvivesTheTickWrap) {
    sites.DimTime = 300;
    sites.HoldTime = 1000;
    sites.SetShowPosition(true);
    // The counter just past its wrap: the bearing's stamp is from before it.
    const std::uint32_t raw = platform::tickCount();
    platform::setTickOffsetForTest(50u - raw);
    struct Restore {
        ~Restore() { platform::setTickOffsetForTest(0); }
    } restore;
    reply(&TSites::BrgRcvd, BearingFrame(1, 180, 5));
    reply(&TSites::BrgRcvd, BearingFrame(3, 18, 5));
    ASSERT_TRUE(sites.PosEst().Valid);
    const std::uint32_t now = platform::tickCount();
    north->SetBearingTime(now - 400); // 400 ms ago, before the wrap
    south->SetBearingTime(now - 100);
    EXPECT_EQ(sites.CheckSites(), 0);
    EXPECT_EQ(north->DisplayState(), TDisplayState::Dimmed);
    EXPECT_EQ(north->Bearing(), 180); // a dimmed line still takes part
    EXPECT_EQ(south->DisplayState(), TDisplayState::Fresh);
    EXPECT_TRUE(sites.PosEst().Valid);

    north->SetBearingTime(now - 1001);
    south->MarkDown();
    south->SetBearingTime(now - 1001);
    EXPECT_EQ(sites.CheckSites(), 1);
    EXPECT_EQ(north->DisplayState(), TDisplayState::None);
    EXPECT_EQ(north->Bearing(), -1);
    // Dropping the old line of a site declared down leaves it down.
    EXPECT_TRUE(south->IsDown());
    // The estimate was made again at that moment: too few bearings now.
    EXPECT_FALSE(sites.PosEst().Valid);
    pump();
    EXPECT_EQ(main.count(platform::WM_NO_BEARING), 2);
}

TEST_F(SitesTest, NewMapKeepsTheBearingsAge) {
    reply(&TSites::BrgRcvd, BearingFrame(1, 180, 5));
    north->SetDisplayState(TDisplayState::Dimmed);
    north->SetBearingTime(12345);
    geo::TMapTransform zoomed;
    zoomed.SetSize(2026, 2000);
    zoomed.SetMapCoordinates(map.MapCoordinates());
    zoomed.CalcTransformParms();
    sites.SetMap(&zoomed);
    EXPECT_EQ(north->DisplayState(), TDisplayState::Dimmed);
    EXPECT_EQ(north->BearingTime(), 12345u);
    EXPECT_EQ(north->ScreenY(), 400);
    EXPECT_EQ(north->LineEndY(), 2000);
}

TEST_F(SitesTest, DisableAndRemove) {
    west->SetNetworkEnabled(true);
    west->MarkDown();
    sites.DisableSite(*west);
    EXPECT_FALSE(west->Enabled());
    EXPECT_FALSE(west->IPEnabled());
    EXPECT_EQ(west->Bearing(), -1);
    sites.EnableSite(*west);
    EXPECT_TRUE(west->Enabled());
    EXPECT_FALSE(west->IPEnabled());
    auto removed = sites.RemoveSite(east);
    EXPECT_EQ(removed.get(), east);
    EXPECT_EQ(sites.GetSiteCount(), 3);
    EXPECT_EQ(sites.FindDFSite(2), nullptr);
}

TEST_F(SitesTest, OtherReplies) {
    // Acknowledgements from a DF or a receiver address.
    reply(&TSites::FBRcvd, {1, 0xFB});
    reply(&TSites::FBRcvd, {0x48, 0xFB});
    reply(&TSites::FBRcvd, {0x50, 0xFB}, false);
    reply(&TSites::FBRcvd, {1, 0xFA}, false);
    reply(&TSites::SWRcvd, {2, 'S', '4', '.', '0', '3'});
    EXPECT_EQ(east->SWVersion(), "4.03");
    reply(&TSites::SWRcvd, {2, 'S', '4', '.', '0'}, false);
    reply(&TSites::DFParamRcv, {1, 'R', 0x21, 0x2C, 0x25, 0x2F, 0x00});
}

TEST_F(SitesTest, FrequencyConfirmations) {
    south->SetRXType(sites::rxAOR5000);
    south->SetRXAddress(3 + 0x20);
    north->SetRXAddress(0x4A);
    east->SetEnabled(false);
    west->SetRXAddress(0x4B);
    auto aor = [](std::uint8_t address, const std::string& text) {
        std::vector<std::uint8_t> f{address};
        f.insert(f.end(), text.begin(), text.end());
        return f;
    };
    // A space among the ten characters after "RF": consumed, nothing changes, no test.
    reply(&TSites::RXAORToFreqRcvd, aor(0x23, "VA00 RF0145 00000 AU1 ST050\r\n"));
    EXPECT_FALSE(south->FrequencyConfirmed());
    reply(&TSites::RXAORToFreqRcvd, aor(0x23, "VA00 RF0145500000 AU1 ST050\r\n"));
    EXPECT_TRUE(south->FrequencyConfirmed());
    EXPECT_EQ(south->LastFrequencyHz(), 145500000u);
    EXPECT_FALSE(sites.AllOnFrequency);
    reply(&TSites::RXFBToFreqRcvd, {0x4A, 0xFB});
    EXPECT_FALSE(sites.AllOnFrequency);
    // The last enabled site confirms: the main window is told, once per confirmation.
    reply(&TSites::RXFBToFreqRcvd, {0x4B, 0xFB});
    EXPECT_TRUE(sites.AllOnFrequency);
    reply(&TSites::RXFBToFreqRcvd, {0x4B, 0xFB});
    pump();
    EXPECT_EQ(main.count(platform::WM_FREQ_CONFIRMED), 2);
    EXPECT_EQ(main.count(platform::WM_RX_FREQUENCY), 1);
    // Markers missing: not consumed, the test still runs.
    reply(&TSites::RXAORToFreqRcvd, aor(0x23, "VA00 RF0145500000\r\n"), false);
    pump();
    EXPECT_EQ(main.count(platform::WM_FREQ_CONFIRMED), 3);
}

// A site without a receiver has no frequency to confirm: the others' confirmations are enough.
TEST_F(SitesTest, SitesWithoutAReceiverTakeNoPartInTheFrequencyWait) {
    ASSERT_EQ(east->RXAddress(), 0);
    ASSERT_TRUE(east->Enabled());
    north->SetEnabled(false);
    west->SetRXAddress(0x4B);
    west->SetRXType(sites::rxNone); // an address, but the receiver is "None"
    reply(&TSites::RXFBToFreqRcvd, {0x48, 0xFB});
    EXPECT_TRUE(sites.AllOnFrequency);
    pump();
    EXPECT_EQ(main.count(platform::WM_FREQ_CONFIRMED), 1);
}

TEST_F(SitesTest, PanelAndParameterMessagesGoToTheOpenDialog) {
    struct Dialog : sites::TDFDialogSink {
        void PanelMessage(TSite& s, const dfproto::Bytes& f) override { panel.emplace_back(&s, f); }
        void ParamMessage(TSite& s, const dfproto::Bytes& f) override { param.emplace_back(&s, f); }
        std::vector<std::pair<TSite*, dfproto::Bytes>> panel, param;
    } dialog;
    const dfproto::Bytes p{1, 'P', '1', '3', '5'}, r{1, 'R', 0x21, 0x2C, 0x25, 0x2F, 0x80};
    // Closed: the panel message goes nowhere (and the parameter check has no engine here).
    sites.PanelMessage(*north, p);
    sites.ParamMessage(*north, r);
    sites.DFDialog = &dialog;
    sites.PanelMessage(*north, p);
    sites.ParamMessage(*east, r);
    ASSERT_EQ(dialog.panel.size(), 1u);
    EXPECT_EQ(dialog.panel[0].first, north);
    EXPECT_EQ(dialog.panel[0].second, p);
    ASSERT_EQ(dialog.param.size(), 1u);
    EXPECT_EQ(dialog.param[0].first, east);
}

TEST_F(SitesTest, ConnectIPSitesOnlyForEnabledNetworkSites) {
    EXPECT_FALSE(sites.ConnectIPSites());
    // Nobody listens on port 1 of this machine: the refusal is answered No.
    testsupport::ScriptedResponder prompts;
    prompts.allow("DF Response Error", testsupport::TextMatch::any(), platform::Answer::No);
    west->SetIPPort("1");
    west->SetNetworkEnabled(true);
    east->SetNetworkEnabled(true);
    east->SetEnabled(false);
    EXPECT_TRUE(sites.ConnectIPSites());
    EXPECT_NE(west->Socket()->State(), transport::zsIdle);
    EXPECT_EQ(east->Socket()->State(), transport::zsIdle);
    sites.CloseIPSites();
    EXPECT_EQ(west->Socket()->State(), transport::zsIdle);
}

// ---- persistence ------------------------------------------------------------------------------

TEST(SiteIni, RoundTrip) {
    TSites out;
    auto& a = out.AddSite(MakeSite("Ridge \"top\"", 0x7F, 34.0867500, -117.1641667, 0x4A));
    a.SetRXType(sites::rxAOR8600);
    a.SetCalibration(-17);
    a.SetColour(0x808000);
    a.SetLineWidth(5);
    a.SetMarkerSize(20);
    a.SetIPAddress("10.1.2.3");
    a.SetIPPort("1030");
    a.SetURL("df.example.net");
    a.SetURLEnabled(true);
    a.SetModemEnabled(true);
    a.SetPhoneNumber("ATDT5551234");
    a.SetNetworkEnabled(true);
    auto& b = out.AddSite(MakeSite("Valley", 0x0A, -12.5, 45.25));
    b.SetEnabled(false);
    b.SetRXType(sites::rxNone);
    // The display choice is decimal minutes: the file still gets seconds.
    geo::TLocation where = b.Location();
    where.SetDecimalMinutes(true);
    b.SetLocation(where);
    out.VirtualColour = 0x0000FF;
    out.VirtualLineWidth = 6;

    platform::IniFile ini;
    out.WriteSiteIni(ini);
    EXPECT_EQ(ini.readString("SITES", "LATITUDE1"), "N34\xB0 05' 12.3\"");
    EXPECT_EQ(ini.readString("SITES", "LONGITUDE1"), "W 117\xB0 09' 51.0\"");
    EXPECT_EQ(ini.readString("SITES", "LATITUDE2"), "S12\xB0 30' 00.0\"");
    EXPECT_EQ(ini.readString("SITES", "DFADDR1"), "7F");
    EXPECT_EQ(ini.readString("SITES", "RCVADDR1"), "4A");
    EXPECT_EQ(ini.readString("SITES", "DFADDR2"), "0A");
    EXPECT_EQ(ini.readString("SITES", "SITECOLOR1"), std::to_string(0x808000));
    EXPECT_EQ(ini.readString("SITES", "IPENABLED1"), "1");
    EXPECT_EQ(ini.readString("SITES", "NUMSITE"), "2");

    TSites in;
    in.ReadSiteIni(platform::IniFile::fromBytes(ini.toBytes()));
    ASSERT_EQ(in.GetSiteCount(), 2);
    const TSite& ra = *in.Sites()[0];
    EXPECT_EQ(ra.Name(), "Ridge \"top\"");
    EXPECT_TRUE(ra.Enabled());
    EXPECT_EQ(ra.DFAddress(), 0x7F);
    EXPECT_EQ(ra.RXAddress(), 0x4A);
    EXPECT_EQ(ra.RXType(), sites::rxAOR8600);
    EXPECT_EQ(ra.Calibration(), -17);
    EXPECT_EQ(ra.Colour(), 0x808000u);
    EXPECT_EQ(ra.LineWidth(), 5);
    EXPECT_EQ(ra.MarkerSize(), 20);
    EXPECT_EQ(ra.IPAddress(), "10.1.2.3");
    EXPECT_EQ(ra.IPPort(), "1030");
    EXPECT_EQ(ra.URL(), "df.example.net");
    EXPECT_TRUE(ra.URLEnabled());
    EXPECT_TRUE(ra.IPEnabled());
    EXPECT_NE(ra.Socket(), nullptr);
    EXPECT_TRUE(ra.ModemEnabled());
    EXPECT_EQ(ra.PhoneNumber(), "ATDT5551234");
    EXPECT_NEAR(ra.Location().Latitude.ToDegrees(), 34.08675, 1e-5);
    EXPECT_NEAR(ra.Location().Longitude.ToDegrees(), -117.1641667, 1e-5);
    const TSite& rb = *in.Sites()[1];
    EXPECT_FALSE(rb.Enabled());
    EXPECT_EQ(rb.RXType(), sites::rxNone);
    EXPECT_NEAR(rb.Location().Latitude.ToDegrees(), -12.5, 1e-6);
    EXPECT_NEAR(rb.Location().Longitude.ToDegrees(), 45.25, 1e-6);
    EXPECT_EQ(in.VirtualColour, 0x0000FFu);
    EXPECT_EQ(in.VirtualLineWidth, 6);
}

// Only a site that moves has a GPSD key; clearing it takes the key out of the file, and a
// value that is no host:port reads as a fixed site.
TEST(SiteIni, GpsdKeyOnlyForSitesThatMove) {
    TSites out;
    out.AddSite(MakeSite("Van", 1, 47.55, -122.3)).SetGpsd("gps.local:2947");
    out.AddSite(MakeSite("North", 2, 47.8, -122.3));
    platform::IniFile ini = platform::IniFile::fromBytes("[SITES]\r\nGPSD2=old:2947\r\n");
    out.WriteSiteIni(ini);
    EXPECT_EQ(ini.readString("SITES", "GPSD1"), "gps.local:2947");
    EXPECT_FALSE(ini.valueExists("SITES", "GPSD2"));

    TSites in;
    in.ReadSiteIni(platform::IniFile::fromBytes(ini.toBytes()));
    ASSERT_EQ(in.GetSiteCount(), 2);
    EXPECT_EQ(in.Sites()[0]->Gpsd(), "gps.local:2947");
    EXPECT_EQ(in.Sites()[1]->Gpsd(), "");

    TSites bad;
    bad.ReadSiteIni(platform::IniFile::fromBytes("[SITES]\r\nNUMSITE=1\r\nGPSD1=gps.local\r\n"));
    ASSERT_EQ(bad.GetSiteCount(), 1);
    EXPECT_EQ(bad.Sites()[0]->Gpsd(), "");
}

TEST(SiteIni, DisabledThenEnabledNetworkSiteIsWrittenUnnetworked) {
    TSites s;
    TSite& site = s.AddSite(MakeSite("Ridge", 6, 47.7, -121.95));
    site.SetNetworkEnabled(true);
    s.DisableSite(site);
    s.EnableSite(site);
    platform::IniFile ini;
    s.WriteSiteIni(ini);
    EXPECT_EQ(ini.readString("SITES", "IPENABLED1"), "0");
    EXPECT_EQ(ini.readString("SITES", "ENABLED1"), "1");
}

TEST(SiteIni, DefaultsAndOlderColourNames) {
    const auto ini = platform::IniFile::fromBytes("[SITES]\r\nNUMSITE=3\r\nCOLOR2=Teal\r\n"
                                                  "COLOR3=Magenta\r\n");
    TSites s;
    s.ReadSiteIni(ini);
    ASSERT_EQ(s.GetSiteCount(), 3);
    const TSite& a = *s.Sites()[0];
    EXPECT_EQ(a.Name(), "Site1");
    EXPECT_TRUE(a.Enabled());
    EXPECT_EQ(a.RXAddress(), 0);
    EXPECT_EQ(a.DFAddress(), 1);
    EXPECT_EQ(a.Colour(), sites::kBlack);
    EXPECT_EQ(a.LineWidth(), 2);
    EXPECT_FALSE(a.IPEnabled());
    EXPECT_EQ(a.IPAddress(), "127.0.0.1");
    EXPECT_EQ(a.IPPort(), "8000");
    EXPECT_EQ(a.URL(), "");
    EXPECT_EQ(a.MarkerSize(), 10);
    EXPECT_EQ(a.Calibration(), 0);
    EXPECT_EQ(a.RXType(), sites::rxICOM);
    EXPECT_EQ(s.Sites()[1]->Colour(), 0x808000u);
    EXPECT_EQ(s.Sites()[2]->Colour(), sites::kBlack);
    EXPECT_EQ(s.VirtualColour, sites::kLime);
    EXPECT_EQ(s.VirtualLineWidth, 4);
}

TEST(SiteIni, OlderColourNamesAreSpeltExactly) {
    // Without SITECOLOR (or with -1) the older name applies; a name in other letters is no
    // colour and the site keeps its initial black.
    const struct {
        const char* keys;
        sites::TColor colour;
    } cases[] = {
        {"COLOR1=Navy\r\n", 0x800000},
        {"SITECOLOR1=-1\r\nCOLOR1=Navy\r\n", 0x800000},
        {"COLOR1=navy\r\n", sites::kBlack},
        {"COLOR1=NAVY\r\n", sites::kBlack},
        {"SITECOLOR1=255\r\nCOLOR1=Navy\r\n", 0x0000FF},
    };
    for (const auto& c : cases) {
        TSites s;
        s.ReadSiteIni(
            platform::IniFile::fromBytes(std::string("[SITES]\r\nNUMSITE=1\r\n") + c.keys));
        ASSERT_EQ(s.GetSiteCount(), 1);
        EXPECT_EQ(s.Sites()[0]->Colour(), c.colour) << c.keys;
    }
}

TEST(SiteIni, AddressesAreReadFromTheirFirstTwoCharacters) {
    const struct {
        const char* text;
        std::uint8_t df, rx; // as DFADDR, as RCVADDR
    } cases[] = {
        {"0A", 0x0A, 0x0A}, {"a", 0x0A, 0x0A}, {"0A1", 0x0A, 0x0A}, {"7f", 0x7F, 0x7F},
        {"9F0", 1, 0x9F},   {"FF", 1, 0xFF},   {"1G", 1, 0},        {"G1", 1, 0},
        {"", 1, 0},         {"-1", 1, 0},      {"00", 1, 0},
    };
    for (const auto& c : cases) {
        TSites s;
        s.ReadSiteIni(platform::IniFile::fromBytes(std::string("[SITES]\r\nNUMSITE=1\r\nDFADDR1=") +
                                                   c.text + "\r\nRCVADDR1=" + c.text + "\r\n"));
        ASSERT_EQ(s.GetSiteCount(), 1);
        EXPECT_EQ(s.Sites()[0]->DFAddress(), c.df) << c.text;
        EXPECT_EQ(s.Sites()[0]->RXAddress(), c.rx) << c.text;
    }
}

// A count past the last site that has a key of its own is damage: the count is cut there (a
// site without keys before the last one keeps its number), and the cut is reported.
TEST(SiteIni, ACountPastTheSitesInTheFileIsCutToTheLastSiteWithKeys) {
    struct Case {
        const char* text;
        int sites;
        bool corrected;
    };
    const std::string vsite = "[VSITES]\r\nNUMSITE=100000\r\nLATITUDE1=N47\xB0 30' 00.0\"\r\n";
    for (const Case& c : {
             Case{"[SITES]\r\nNUMSITE=100000\r\nNAME1=Ridge\r\nDFADDR1=06\r\n", 1, true},
             // The gap keeps its number; keys in any case; "01" and the count's own key are
             // no site's.
             Case{"[SITES]\r\nNUMSITE=50\r\nNAME1=A\r\nsitecolor3=255\r\nNAME01=x\r\n"
                  "VIRTCOLOR=5\r\n",
                  3, true},
             // Keys past the count are not read, and the count is not raised.
             Case{"[SITES]\r\nNUMSITE=2\r\nNAME1=A\r\nDIM2=6\r\nNAME3=C\r\n", 2, false},
             Case{"[SITES]\r\nNUMSITE=0\r\nNAME1=A\r\n", 0, false},
             Case{"[SITES]\r\nNUMSITE=3\r\n", 0, true},
         }) {
        SCOPED_TRACE(c.text);
        TSites s;
        s.ReadSiteIni(platform::IniFile::fromBytes(c.text));
        EXPECT_EQ(s.GetSiteCount(), c.sites);
        ASSERT_EQ(s.SiteCountCorrected.has_value(), c.corrected);
        if (c.corrected) {
            EXPECT_EQ(s.SiteCountCorrected->section, "SITES");
            EXPECT_EQ(s.SiteCountCorrected->read, c.sites);
        }
    }
    TSites s;
    s.ReadVSiteIni(platform::IniFile::fromBytes(vsite));
    EXPECT_EQ(s.VirtualSites().size(), 1u);
    ASSERT_TRUE(s.VSiteCountCorrected);
    EXPECT_EQ(s.VSiteCountCorrected->stated, 100000);
    EXPECT_EQ(s.VSiteCountCorrected->read, 1);
}

TEST(SiteIni, BadEntriesTakeTheirDefaultsAndKeepTheOthers) {
    const auto ini = platform::IniFile::fromBytes(
        "[SITES]\r\nNUMSITE=4\r\n"
        "NAME1=\r\nDFADDR1=G1\r\nRCVADDR1=zz\r\nLATITUDE1=north\r\nLONGITUDE1=W 1x\r\n"
        "IPPORT1=80a\r\nSITECOLOR1=-1\r\nCOLOR1=Plaid\r\nLINEWIDTH1=60\r\nDIM1=7\r\nRXTYPE1=9\r\n"
        "NAME2=Good\r\nDFADDR2=4a\r\nRCVADDR2=E\r\nLATITUDE2=N47\xB0 30' 00.0\"\r\n"
        "IPPORT2=1030\r\nLINEWIDTH2=5\r\n"
        "DFADDR3=80\r\nIPPORT3=70000\r\nSITECOLOR3=99999999\r\n"
        "DFADDR4=0\r\nENABLED4=yes\r\n");
    TSites s;
    s.ReadSiteIni(ini);
    ASSERT_EQ(s.GetSiteCount(), 4);
    const TSite& a = *s.Sites()[0];
    EXPECT_EQ(a.Name(), "Site1");
    EXPECT_EQ(a.DFAddress(), 1);
    EXPECT_EQ(a.RXAddress(), 0);
    EXPECT_EQ(a.Location().Latitude.ToDegrees(), 0);
    EXPECT_EQ(a.IPPort(), "8000");
    EXPECT_EQ(a.Colour(), sites::kBlack);
    EXPECT_EQ(a.LineWidth(), 2);
    EXPECT_EQ(a.MarkerSize(), 10);
    EXPECT_EQ(a.RXType(), sites::rxICOM);
    const TSite& b = *s.Sites()[1];
    EXPECT_EQ(b.Name(), "Good");
    EXPECT_EQ(b.DFAddress(), 0x4A);
    EXPECT_EQ(b.RXAddress(), 0x0E);
    EXPECT_NEAR(b.Location().Latitude.ToDegrees(), 47.5, 1e-9);
    EXPECT_EQ(b.IPPort(), "1030");
    EXPECT_EQ(b.LineWidth(), 5);
    EXPECT_EQ(s.Sites()[2]->DFAddress(), 1);
    EXPECT_EQ(s.Sites()[2]->IPPort(), "8000");
    EXPECT_EQ(s.Sites()[2]->Colour(), sites::kBlack);
    EXPECT_EQ(s.Sites()[3]->DFAddress(), 1);
    EXPECT_TRUE(s.Sites()[3]->Enabled());
}

} // namespace
