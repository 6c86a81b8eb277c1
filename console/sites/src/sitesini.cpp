// The site list in the configuration file: section SITES (one numbered group of keys per site,
// then the virtual sites' colour and width) and section VSITES.
//
// Reading takes every key with its default, and a value that cannot be used (a position that
// does not parse, an address whose first two characters are not hexadecimal digits or that is
// out of range, a colour name not in the table, a port that is not a number, a size or width
// outside its choices) is read as the default of that key. A bad key never costs the site, and a
// bad site never costs the others.
#include "sites/sites.h"

#include "platform/inifile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

namespace sites {

namespace {

constexpr const char* kSites = "SITES";
constexpr const char* kVSites = "VSITES";
// More sites than any network has (127 DF addresses on the line, plus network sites): a
// count past this is a damaged file, and reading it whole would only exhaust the memory.
constexpr int kMaxSitesRead = 1000;

std::string Key(const char* name, int n) {
    return std::string(name) + std::to_string(n);
}

// The keys of one numbered site in section SITES, and of one virtual site in VSITES.
constexpr std::string_view kSiteKeys[] = {
    "NAME",  "ENABLED",   "LATITUDE",   "LONGITUDE", "RCVADDR", "DFADDR",     "SITECOLOR",
    "COLOR", "LINEWIDTH", "IPADDR",     "IPPORT",    "URLNAME", "URLENABLED", "IPENABLED",
    "DIM",   "CAL",       "MDMENABLED", "PHONENO",   "RXTYPE",  "GPSD"};
constexpr std::string_view kVSiteKeys[] = {"LATITUDE", "LONGITUDE"};

// The stated entry count, cut to the last entry n (1 .. count) that has any key of its own
// (a name from `names` followed by n, in any case): a count larger than the entries in the
// file is damage, and reading it as stated would invent entries with default values.
// Entries before the last one keep their numbers, with or without keys.
int CountWithKeys(const platform::IniFile& ini, const char* section, int count,
                  std::span<const std::string_view> names) {
    int last = 0;
    for (const std::string& key : ini.keys(section)) {
        std::size_t digits = key.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(key[digits - 1])))
            --digits;
        // "NAME01" is no key of site 1: the readers ask for "NAME1".
        if (digits == key.size() || key[digits] == '0' || key.size() - digits > 9)
            continue;
        const int n = std::stoi(key.substr(digits));
        if (n > count || n <= last)
            continue;
        std::string name = key.substr(0, digits);
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (std::find(names.begin(), names.end(), name) != names.end())
            last = n;
    }
    return last;
}

// NUMSITE of a section, capped and cut as above; a correction when that differs from the
// stated count.
int ReadCount(const platform::IniFile& ini, const char* section,
              std::span<const std::string_view> names,
              std::optional<TSites::CountCorrection>& corrected) {
    const int stated = ini.readInteger(section, "NUMSITE", 0);
    const int count = CountWithKeys(ini, section, std::min(stated, kMaxSitesRead), names);
    corrected.reset();
    if (count != std::max(stated, 0))
        corrected = TSites::CountCorrection{section, stated, count};
    return count;
}

std::string Hex2(std::uint8_t v) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", v);
    return buf;
}

// Read from the first two characters as hexadecimal digits, either case ("0A1" is 0x0A); a
// one-character text is a single digit. Nothing when they are no hexadecimal number within
// lo..hi.
std::optional<std::uint8_t> ParseAddress(std::string_view text, int lo, int hi) {
    text = text.substr(0, 2);
    if (text.empty())
        return std::nullopt;
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
        return std::nullopt;
    return static_cast<std::uint8_t>(v);
}

// A decimal port number 1..65535, kept as its text.
bool IsPort(std::string_view text) {
    if (text.empty() || text.size() > 5)
        return false;
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    return ec == std::errc() && end == text.data() + text.size() && v >= 1 && v <= 65535;
}

bool IsMarkerSize(int v) {
    return v == 6 || v == 10 || v == 14 || v == 20;
}

geo::TLocation ReadLocation(const platform::IniFile& ini, const char* section, int n) {
    geo::TLocation where;
    try {
        geo::TLatitude lat;
        lat.FromText(ini.readString(section, Key("LATITUDE", n)));
        where.Latitude = lat;
    } catch (const geo::EConvertError&) {
    }
    try {
        geo::TLongitude lon;
        lon.FromText(ini.readString(section, Key("LONGITUDE", n)));
        where.Longitude = lon;
    } catch (const geo::EConvertError&) {
    }
    return where;
}

void WriteLocation(platform::IniFile& ini, const char* section, int n, geo::TLocation where) {
    // The display choice never reaches the file.
    where.SetDecimalMinutes(false);
    ini.writeString(section, Key("LATITUDE", n), where.Latitude.ToText());
    ini.writeString(section, Key("LONGITUDE", n), where.Longitude.ToText());
}

TColor ReadColour(const platform::IniFile& ini, int n) {
    const int value = ini.readInteger(kSites, Key("SITECOLOR", n), -1);
    if (value >= 0 && value <= 0xFFFFFF)
        return static_cast<TColor>(value);
    // The older key: a colour name.
    const std::string name = ini.readString(kSites, Key("COLOR", n), "Black");
    return ColourFromName(name).value_or(kBlack);
}

} // namespace

void TSites::WriteSiteIni(platform::IniFile& ini) const {
    ini.writeInteger(kSites, "NUMSITE", GetSiteCount());
    int n = 0;
    for (const auto& p : sites_) {
        const TSite& s = *p;
        ++n;
        ini.writeString(kSites, Key("NAME", n), s.Name());
        ini.writeBool(kSites, Key("ENABLED", n), s.Enabled());
        WriteLocation(ini, kSites, n, s.Location());
        ini.writeString(kSites, Key("RCVADDR", n), Hex2(s.RXAddress()));
        ini.writeString(kSites, Key("DFADDR", n), Hex2(s.DFAddress()));
        ini.writeInteger(kSites, Key("SITECOLOR", n), static_cast<int>(s.Colour()));
        ini.writeInteger(kSites, Key("LINEWIDTH", n), s.LineWidth());
        ini.writeString(kSites, Key("IPADDR", n), s.IPAddress());
        ini.writeString(kSites, Key("IPPORT", n), s.IPPort());
        ini.writeString(kSites, Key("URLNAME", n), s.URL());
        ini.writeBool(kSites, Key("URLENABLED", n), s.URLEnabled());
        ini.writeBool(kSites, Key("IPENABLED", n), s.IPEnabled());
        ini.writeInteger(kSites, Key("DIM", n), s.MarkerSize());
        ini.writeInteger(kSites, Key("CAL", n), s.Calibration());
        ini.writeBool(kSites, Key("MDMENABLED", n), s.ModemEnabled());
        ini.writeString(kSites, Key("PHONENO", n), s.PhoneNumber());
        ini.writeInteger(kSites, Key("RXTYPE", n), s.RXType());
        // Only a site that moves has the key: files of fixed sites stay as they were.
        if (s.Gpsd().empty())
            ini.deleteKey(kSites, Key("GPSD", n));
        else
            ini.writeString(kSites, Key("GPSD", n), s.Gpsd());
    }
    ini.writeInteger(kSites, "VIRTCOLOR", static_cast<int>(VirtualColour));
    ini.writeInteger(kSites, "VIRTWIDTH", VirtualLineWidth);
}

void TSites::WriteVSiteIni(platform::IniFile& ini) const {
    ini.eraseSection(kVSites);
    ini.writeInteger(kVSites, "NUMSITE", static_cast<int>(vsites_.size()));
    int n = 0;
    for (const auto& v : vsites_)
        WriteLocation(ini, kVSites, ++n, v->Location());
}

void TSites::ReadVSiteIni(const platform::IniFile& ini) {
    const int count = ReadCount(ini, kVSites, kVSiteKeys, VSiteCountCorrected);
    for (int n = 1; n <= count; ++n) {
        TVirtualSite& v = NewVirtualSite(ReadLocation(ini, kVSites, n));
        AddVirtualSite(v);
    }
}

void TSites::ReadSiteIni(const platform::IniFile& ini) {
    const int count = ReadCount(ini, kSites, kSiteKeys, SiteCountCorrected);
    for (int n = 1; n <= count; ++n) {
        auto site = std::make_unique<TSite>(ReadLocation(ini, kSites, n));
        std::string name = ini.readString(kSites, Key("NAME", n), "Site" + std::to_string(n));
        if (name.empty())
            name = "Site" + std::to_string(n);
        site->SetName(std::move(name));
        site->SetEnabled(ini.readBool(kSites, Key("ENABLED", n), true));
        site->SetRXAddress(
            ParseAddress(ini.readString(kSites, Key("RCVADDR", n), "0"), 0, 0xFF).value_or(0));
        site->SetDFAddress(
            ParseAddress(ini.readString(kSites, Key("DFADDR", n), "1"), 1, 0x7F).value_or(1));
        site->SetColour(ReadColour(ini, n));
        const int width = ini.readInteger(kSites, Key("LINEWIDTH", n), 2);
        site->SetLineWidth(width >= 1 && width <= 6 ? width : 2);
        site->SetIPAddress(ini.readString(kSites, Key("IPADDR", n), "127.0.0.1"));
        site->SetURL(ini.readString(kSites, Key("URLNAME", n), ""));
        site->SetURLEnabled(ini.readBool(kSites, Key("URLENABLED", n), false));
        const std::string port = ini.readString(kSites, Key("IPPORT", n), "8000");
        site->SetIPPort(IsPort(port) ? port : "8000");
        const int size = ini.readInteger(kSites, Key("DIM", n), 10);
        site->SetMarkerSize(IsMarkerSize(size) ? size : 10);
        site->SetCalibration(ini.readInteger(kSites, Key("CAL", n), 0));
        site->SetPhoneNumber(ini.readString(kSites, Key("PHONENO", n), ""));
        site->SetModemEnabled(ini.readBool(kSites, Key("MDMENABLED", n), false));
        const int rxType = ini.readInteger(kSites, Key("RXTYPE", n), rxICOM);
        site->SetRXType(rxType >= rxNone && rxType <= rxAOR8600 ? rxType : rxICOM);
        const std::string gpsd = ini.readString(kSites, Key("GPSD", n), "");
        if (ParseGpsdAddress(gpsd))
            site->SetGpsd(gpsd);
        const bool networked = ini.readBool(kSites, Key("IPENABLED", n), false);
        TSite& added = AddSite(std::move(site));
        if (networked)
            added.SetNetworkEnabled(true);
    }
    const int virtColour = ini.readInteger(kSites, "VIRTCOLOR", static_cast<int>(kLime));
    VirtualColour =
        virtColour >= 0 && virtColour <= 0xFFFFFF ? static_cast<TColor>(virtColour) : kLime;
    const int virtWidth = ini.readInteger(kSites, "VIRTWIDTH", 4);
    VirtualLineWidth = virtWidth >= 1 && virtWidth <= 6 ? virtWidth : 4;
}

} // namespace sites
