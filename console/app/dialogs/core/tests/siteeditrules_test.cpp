// The site editor's rules: address lists, receiver choices, position checks and texts, the
// checks before a tab is applied, and the dotted-address filter and check.
#include "dialogs/siteeditrules.h"

#include "sites/sites.h"

#include <gtest/gtest.h>

namespace {

using namespace dialogs::siteedit;

std::vector<std::uint8_t> Range(int from, int to) {
    std::vector<std::uint8_t> v;
    for (int a = from; a <= to; ++a)
        v.push_back(static_cast<std::uint8_t>(a));
    return v;
}
std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

TEST(SiteEditRules, AddressListsLeaveOutWhatOtherSitesUse) {
    sites::TSites sites;
    sites::TSite* site[3];
    for (int i = 0; i < 3; ++i) {
        auto s = std::make_unique<sites::TSite>();
        s->SetDFAddress(static_cast<std::uint8_t>(1 + i));
        s->SetRXAddress(static_cast<std::uint8_t>(0x21 + i));
        site[i] = &sites.AddSite(std::move(s));
    }
    const AddressLists l = BuildAddressLists(sites, site[1], 2, 0x22);
    EXPECT_EQ(l.df, Join({{2}, Range(4, 0x20), Range(0x24, 0x7F)}));
    EXPECT_EQ(l.rx, Join({{0}, Range(4, 0x20), {0x22}, Range(0x24, 0x7F)}));
    // A chosen receiver address leaves the DF list; "None" puts it back.
    const AddressLists chosen = BuildAddressLists(sites, site[1], 2, 0x05);
    EXPECT_EQ(std::count(chosen.df.begin(), chosen.df.end(), 5), 0);
    EXPECT_EQ(std::count(chosen.df.begin(), chosen.df.end(), 0x22), 1);
    // The site's own receiver address stays in its list above 7F too, and an own address
    // that a damaged file gave both DF and receiver stays in both lists.
    EXPECT_EQ(BuildAddressLists(sites, site[1], 0x60, 0x80).rx,
              Join({{0, 2}, Range(4, 0x20), {0x22}, Range(0x24, 0x5F), Range(0x61, 0x80)}));
    const AddressLists same = BuildAddressLists(sites, site[1], 0x30, 0x30);
    EXPECT_EQ(std::count(same.df.begin(), same.df.end(), 0x30), 1);
    EXPECT_EQ(std::count(same.rx.begin(), same.rx.end(), 0x30), 1);
    EXPECT_EQ(AddressText(0x7F), "7F");
    EXPECT_EQ(AddressText(0x0a), "0A");
    EXPECT_EQ(AddressText(0), "None");
}

TEST(SiteEditRules, ReceiverChoicesFollowTheFirmware) {
    const struct {
        const char* sw;
        bool all;
    } cases[] = {{"", true},      {"4.23", true},  {"4.30", true},
                 {"4.10", false}, {"4.22", false}, {"x", true}};
    for (const auto& c : cases)
        EXPECT_EQ(AllReceiversOffered(FirmwareVersion(c.sw)), c.all) << c.sw;
    EXPECT_EQ(AorAddress(0x05), 0x25);
}

TEST(SiteEditRules, PositionChecks) {
    const struct {
        bool lat;
        double deg, min, sec;
        bool decimal;
        std::optional<PositionField> field;
    } cases[] = {
        {true, 90, 0, 0, false, std::nullopt},
        {true, 91, 0, 0, false, PositionField::Degrees},
        {false, 180, 0, 0, false, std::nullopt},
        {false, 181, 0, 0, false, PositionField::Degrees},
        {true, 45, 60, 0, false, PositionField::Minutes}, // 60 is refused too
        {true, 45, 59.999, 0, true, std::nullopt},
        {true, 45, 10, 60, false, PositionField::Seconds},
        {true, 45, 10, 60, true, std::nullopt}, // no seconds in decimal minutes
    };
    for (const auto& c : cases) {
        const auto e = CheckCoordinate(c.lat, c.deg, c.min, c.sec, c.decimal);
        ASSERT_EQ(e.has_value(), c.field.has_value()) << c.deg << " " << c.min << " " << c.sec;
        if (e) {
            EXPECT_EQ(e->field, *c.field);
        }
    }
    EXPECT_STREQ(CheckCoordinate(true, 91, 0, 0, false)->text,
                 "Entered latitude is greater than 90 degrees.");
    EXPECT_STREQ(CheckCoordinate(false, 200, 0, 0, false)->text,
                 "Entered longitude is greater than 180 degrees.");

    const geo::TDegMinSec c = BuildCoordinate(47, 30.5, 99, true);
    EXPECT_EQ(c.Minutes, 30);
    EXPECT_NEAR(c.Seconds, 30.0, 1e-9);

    geo::TDegMinSec show;
    show.Degrees = 7;
    show.Minutes = 5;
    show.Seconds = 3.24;
    const auto secs = ShowCoordinate(show, false, false);
    EXPECT_EQ(secs.degrees, "007");
    EXPECT_EQ(secs.minutes, "05");
    EXPECT_EQ(secs.seconds, "03.2");
    const auto dec = ShowCoordinate(show, true, true);
    EXPECT_EQ(dec.degrees, "07");
    EXPECT_EQ(dec.minutes, "05.054");
}

TEST(SiteEditRules, TabChecksInOrder) {
    TabFields ok;
    ok.ipEnabled = true;
    ok.ipAddress = "10.0.0.1";
    ok.port = "1030";
    const struct {
        void (*change)(TabFields&);
        std::optional<TabFocus> focus;
    } cases[] = {
        {[](TabFields&) {}, std::nullopt},
        {[](TabFields& f) { f.ipAddress.clear(); }, TabFocus::IPAddrEdit},
        {[](TabFields& f) { f.urlChosen = true; }, TabFocus::URLEdit},
        {[](TabFields& f) { f.port.clear(); }, TabFocus::PortEdit},
        {[](TabFields& f) { f.ipEnabled = false, f.port.clear(), f.ipAddress.clear(); },
         std::nullopt},
        {[](TabFields& f) { f.modemEnabled = true; }, TabFocus::PhoneNoEdit},
        {[](TabFields& f) { f.ipAddress.clear(), f.modemEnabled = true; }, TabFocus::IPAddrEdit},
        {[](TabFields& f) { f.gpsd = "localhost:2947"; }, std::nullopt},
        {[](TabFields& f) { f.gpsd = "localhost"; }, TabFocus::GpsdEdit},
        {[](TabFields& f) { f.gpsd = "localhost:99999"; }, TabFocus::GpsdEdit},
        {[](TabFields& f) { f.gpsd = "x", f.port.clear(); }, TabFocus::PortEdit},
    };
    int i = 0;
    for (const auto& c : cases) {
        TabFields f = ok;
        c.change(f);
        const auto r = CheckTab(f);
        ASSERT_EQ(r.has_value(), c.focus.has_value()) << "case " << i;
        if (r) {
            EXPECT_EQ(r->focus, *c.focus) << "case " << i;
        }
        ++i;
    }
}

TEST(SiteEditRules, DottedAddresses) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {{"10.0.0.1", true},        {"192.168.1.255", true},
                 {"192.168.1.256", false},  {"1.2.3", false},
                 {"1.2.3.4.5", false},      {"1..2.3", false},
                 {"0001.2.3.4", false},     {"", false},
                 {"255.255.255.255", true}, {"10.0.0. 1", false},
                 {" 10.0.0.1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(ValidDottedAddress(c.text), c.valid) << c.text;
    for (QChar k : QStringLiteral("0123456789. \b"))
        EXPECT_TRUE(AddressKeyAllowed(k));
    for (QChar k : QStringLiteral("a-,/"))
        EXPECT_FALSE(AddressKeyAllowed(k));
    EXPECT_EQ(ProposedName(2), "Site 3");
}

} // namespace
