// Virtual sites: placed by hand, given a bearing by hand, drawn with their "V", taking part in
// the fix like DF sites but never ageing, and kept in section VSITES by position only.
#include "sites/sites.h"

#include "dfproto/bearing.h"
#include "platform/inifile.h"
#include "platform/tickcount.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using sites::TSite;
using sites::TSites;
using sites::TVirtualSite;

geo::TMapTransform DemoMap() {
    geo::TMapTransform m;
    m.SetSize(1013, 1000);
    m.SetMapCoordinates({-123.0, 47.0, -121.5, 48.0});
    m.CalcTransformParms();
    return m;
}

std::vector<std::uint8_t> BearingFrame(std::uint8_t address, int degrees, int signal) {
    const auto b = dfproto::EncodeBearing(degrees, signal).value();
    return {address, b[0], b[1]};
}

class VirtualSites : public ::testing::Test {
protected:
    void SetUp() override {
        auto s = std::make_unique<TSite>(geo::TLocation::fromDegrees(47.80, -122.30));
        s->SetName("North");
        s->SetDFAddress(1);
        north = &sites.AddSite(std::move(s));
        sites.SetMap(&map);
        sites.SetShowPosition(true);
        sites.OnBearingEntry = [this](TVirtualSite& v) { entries.push_back(v.EntryValue()); };
    }
    void northBearing(int b) {
        auto f = BearingFrame(1, b, 5);
        bool gotIt = false;
        sites.BrgRcvd(&cmd, f.data(), static_cast<std::int32_t>(f.size()), gotIt);
    }
    TVirtualSite& placeAt(double lat, double lon) {
        int x = 0, y = 0;
        map.MapToScreen(geo::TLocation::fromDegrees(lat, lon), x, y);
        return sites.NewVirtualSite(x, y);
    }
    geo::TLocation fix() const {
        return map.ScreenToMap(QPoint(sites.PosEst().X, sites.PosEst().Y));
    }

    geo::TMapTransform map = DemoMap();
    TSites sites;
    pollcom::TSerialCommand cmd{"Poll"};
    TSite* north = nullptr;
    std::vector<int> entries;
};

TEST_F(VirtualSites, ABearingEnteredByHandMovesTheFix) {
    TVirtualSite& v = placeAt(47.55, -122.75);
    // A new one opens its entry box at once, with 0.
    ASSERT_EQ(entries, std::vector<int>{0});
    EXPECT_EQ(v.Colour(), sites.VirtualColour);
    EXPECT_EQ(v.MarkerSize(), 17);
    EXPECT_EQ(v.EditPosition(),
              QPoint(v.MarkerRect().right() + 1 - 5, v.MarkerRect().bottom() + 1 - 5));

    northBearing(180);
    EXPECT_FALSE(sites.PosEst().Valid); // one bearing
    sites.VirtualBearingEntered(v, 99);
    ASSERT_TRUE(sites.PosEst().Valid);
    EXPECT_NEAR(fix().Latitude.ToDegrees(), 47.50, 0.02);
    EXPECT_NEAR(fix().Longitude.ToDegrees(), -122.30, 0.02);

    // Turning the virtual bearing moves the fix north along the North site's line.
    sites.VirtualBearingEntered(v, 80);
    EXPECT_GT(fix().Latitude.ToDegrees(), 47.60);
    EXPECT_NEAR(fix().Longitude.ToDegrees(), -122.30, 0.02);
    // A value that is no bearing changes nothing.
    sites.VirtualBearingEntered(v, 360);
    EXPECT_EQ(v.Bearing(), 80);

    // 270 runs the line to the left edge.
    sites.VirtualBearingEntered(v, 270);
    EXPECT_EQ(v.LineEndX(), 0);
    EXPECT_EQ(v.LineEndY(), v.ScreenY());

    // Moving it takes the line along; removing it drops its bearing from the fix.
    sites.VirtualBearingEntered(v, 99);
    const int oldEndY = v.LineEndY();
    sites.SetVirtualSiteLocation(v, geo::TLocation::fromDegrees(47.45, -122.75));
    EXPECT_GT(v.LineEndY(), oldEndY);
    EXPECT_LT(fix().Latitude.ToDegrees(), 47.48);
    auto gone = sites.RemoveVirtualSite(&v);
    ASSERT_EQ(gone.get(), &v);
    EXPECT_TRUE(sites.VirtualSites().empty());
    EXPECT_FALSE(sites.PosEst().Valid);
}

TEST_F(VirtualSites, NeverAgeAndClearOnHalt) {
    sites.DimTime = 10;
    sites.HoldTime = 20;
    TVirtualSite& v = placeAt(47.55, -122.75);
    sites.VirtualBearingEntered(v, 99);
    northBearing(180);
    const std::uint32_t now = platform::tickCount();
    v.SetBearingTime(now - 100000);
    north->SetBearingTime(now - 100000);
    sites.CheckSites();
    EXPECT_EQ(north->Bearing(), -1);
    EXPECT_EQ(v.Bearing(), 99);
    EXPECT_EQ(v.DisplayState(), sites::TDisplayState::Fresh);
    sites.Halt();
    EXPECT_EQ(v.Bearing(), -1);
    EXPECT_EQ(v.LineEndX(), -1);
}

TEST_F(VirtualSites, PaintedWithTheirLetterSelectionAndBearingInTheInverseColour) {
    TVirtualSite& v = placeAt(47.55, -122.75);
    sites.VirtualBearingEntered(v, 99);
    sites.SelectVirtualSite(&v);
    QImage img(map.Width(), map.Height(), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        sites.Paint(p);
    }
    const QRect r = v.MarkerRect();
    auto countIn = [&](const QRect& area, QColor c) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += img.pixelColor(x, y) == c ? 1 : 0;
        return n;
    };
    const QColor inverse(0xFF, 0x00, 0xFF);                                       // lime inverted
    EXPECT_GT(countIn(r.adjusted(4, 3, 0, 0), inverse), 3);                       // the "V"
    EXPECT_GT(countIn(QRect(r.right() + 1, r.bottom() - 2, 30, 16), inverse), 3); // "99"
    EXPECT_GT(countIn(QRect(r.left(), r.top(), r.width(), 1), Qt::black), r.width() / 2);

    sites.SetVirtualSiteColor(0x0000FF); // red: the text turns cyan at once
    EXPECT_EQ(v.Colour(), 0x0000FFu);
}

TEST(VirtualSiteIni, OnlyPositionsAreKept) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("Azimark.INI").toStdString();
    const geo::TMapTransform map = DemoMap();
    {
        TSites sites;
        sites.SetMap(&map);
        TVirtualSite& a = sites.NewVirtualSite(geo::TLocation::fromDegrees(47.25, -122.5));
        sites.AddVirtualSite(a);
        sites.VirtualBearingEntered(a, 45);
        sites.NewVirtualSite(geo::TLocation::fromDegrees(47.75, -121.75));
        platform::IniFile ini(path);
        ini.writeInteger("VSITES", "NUMSITE", 9); // an older, longer list
        ini.writeString("VSITES", "LATITUDE9", "47:30:00.0 N");
        sites.WriteVSiteIni(ini);
        ASSERT_TRUE(ini.save());
    }
    const platform::IniFile ini(path);
    EXPECT_EQ(ini.readInteger("VSITES", "NUMSITE", -1), 2);
    EXPECT_FALSE(ini.valueExists("VSITES", "LATITUDE9"));
    TSites sites;
    sites.VirtualColour = 0x800080;
    sites.ReadVSiteIni(ini);
    sites.SetMap(&map);
    ASSERT_EQ(sites.VirtualSites().size(), 2u);
    const TVirtualSite& a = *sites.VirtualSites()[0];
    EXPECT_NEAR(a.Location().Latitude.ToDegrees(), 47.25, 1e-6);
    EXPECT_NEAR(a.Location().Longitude.ToDegrees(), -122.5, 1e-6);
    EXPECT_EQ(a.Bearing(), -1);
    EXPECT_EQ(a.Colour(), 0x800080u);
    EXPECT_GT(sites.VirtualSites()[1]->ScreenX(), a.ScreenX()); // placed by SetMap
}

} // namespace
