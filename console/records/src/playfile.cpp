#include "records/playfile.h"

#include "platform/inifile.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace records {
namespace {

static_assert(std::endian::native == std::endian::little, "records are written little-endian");

// A function, not a global: other translation units' globals may use it at start-up.
QDate Epoch() {
    return QDate(1899, 12, 30);
}
constexpr double kMsPerDay = 86400000.0;

std::string NoZeros(std::string text) {
    for (char& c : text)
        if (c == '\0')
            c = ' ';
    return text;
}

} // namespace

PlayRecord MakePositionRecord(const PositionRecord& p) {
    return PlayRecord{p.time, kPositionChannel, -2 - p.site,
                      static_cast<std::int32_t>(std::lround(p.latitude * 1e7)),
                      static_cast<std::int32_t>(std::lround(p.longitude * 1e7))};
}

std::optional<PositionRecord> AsPosition(const PlayRecord& r) {
    constexpr std::int32_t kLat = 900000000, kLon = 1800000000;
    if (r.channel != kPositionChannel || r.site > -2 || r.bearing < -kLat || r.bearing > kLat ||
        r.strength < -kLon || r.strength > kLon)
        return std::nullopt;
    return PositionRecord{r.time, -2 - r.site, r.bearing / 1e7, r.strength / 1e7};
}

std::array<std::uint8_t, kRecordSize> EncodeRecord(const PlayRecord& r) {
    std::array<std::uint8_t, kRecordSize> out{};
    std::memcpy(out.data(), &r.time, 8);
    std::memcpy(out.data() + 8, &r.channel, 4);
    std::memcpy(out.data() + 12, &r.site, 4);
    std::memcpy(out.data() + 16, &r.bearing, 4);
    std::memcpy(out.data() + 20, &r.strength, 4);
    return out;
}

PlayRecord DecodeRecord(std::span<const std::uint8_t, kRecordSize> b) {
    PlayRecord r;
    std::memcpy(&r.time, b.data(), 8);
    std::memcpy(&r.channel, b.data() + 8, 4);
    std::memcpy(&r.site, b.data() + 12, 4);
    std::memcpy(&r.bearing, b.data() + 16, 4);
    std::memcpy(&r.strength, b.data() + 20, 4);
    return r;
}

double ToDays(const QDateTime& when) {
    return static_cast<double>(Epoch().daysTo(when.date())) +
           when.time().msecsSinceStartOfDay() / kMsPerDay;
}

bool IsUsableTime(double days) {
    // 1 January 100 is day -657434, 31 December 9999 day 2958465; only positive times are
    // usable since 0 means "no time" to the replay.
    return std::isfinite(days) && days > 0 && days < 2958466.0;
}

QDateTime FromDays(double days) {
    if (!IsUsableTime(days))
        return {};
    const double whole = std::floor(days);
    qint64 ms = std::llround((days - whole) * kMsPerDay);
    qint64 d = static_cast<qint64>(whole);
    if (ms >= static_cast<qint64>(kMsPerDay)) {
        ms -= static_cast<qint64>(kMsPerDay);
        ++d;
    }
    return QDateTime(Epoch().addDays(d), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

std::string HeaderBytes(const PlaybackHeader& header) {
    platform::IniFile ini;
    ini.writeInteger("SITES", "NUMSITE", static_cast<int>(header.sites.size()));
    int n = 1;
    for (const HeaderSite& s : header.sites) {
        const std::string k = std::to_string(n++);
        ini.writeString("SITES", "NAME" + k, NoZeros(s.name));
        ini.writeBool("SITES", "ENABLED" + k, s.enabled);
        ini.writeString("SITES", "LATITUDE" + k, NoZeros(s.latitude));
        ini.writeString("SITES", "LONGITUDE" + k, NoZeros(s.longitude));
        ini.writeInteger("SITES", "SITECOLOR" + k, s.color);
        ini.writeInteger("SITES", "DIM" + k, s.dim);
    }
    ini.writeInteger("CHANNELS", "NUMCHAN", static_cast<int>(header.channels.size()));
    for (std::size_t i = 0; i < header.channels.size(); ++i)
        ini.writeString("CHANNELS", "CHAN" + std::to_string(i), NoZeros(header.channels[i]));
    std::string bytes = ini.toBytes();
    bytes.append(kMarkerSize, '\0');
    return bytes;
}

std::optional<std::size_t> FindRecordStart(std::span<const std::uint8_t> data) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        run = data[i] == 0 ? run + 1 : 0;
        if (run == kMarkerSize)
            return i + 1;
    }
    return std::nullopt;
}

std::optional<PlaybackHeader> ParseHeader(std::string_view text, std::string* why) {
    auto fail = [why](const char* reason) -> std::optional<PlaybackHeader> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const platform::IniFile ini = platform::IniFile::fromBytes(text);
    if (!ini.valueExists("SITES", "NUMSITE"))
        return fail("no site list");
    const int numSite = ini.readInteger("SITES", "NUMSITE", -1);
    if (numSite < 0 || numSite > kMaxHeaderSites)
        return fail("site count out of range");
    const int numChan = ini.readInteger("CHANNELS", "NUMCHAN", 0);
    if (numChan < 0 || numChan > kMaxHeaderChannels)
        return fail("channel count out of range");
    PlaybackHeader h;
    h.sites.reserve(static_cast<std::size_t>(numSite));
    for (int n = 1; n <= numSite; ++n) {
        const std::string k = std::to_string(n);
        HeaderSite s;
        s.name = ini.readString("SITES", "NAME" + k, "Site" + k);
        s.enabled = ini.readBool("SITES", "ENABLED" + k, true);
        s.latitude = ini.readString("SITES", "LATITUDE" + k);
        s.longitude = ini.readString("SITES", "LONGITUDE" + k);
        s.color = ini.readInteger("SITES", "SITECOLOR" + k, -1);
        s.dim = ini.readInteger("SITES", "DIM" + k, 10);
        s.lineWidth = ini.readInteger("SITES", "LINEWIDTH" + k, 2);
        h.sites.push_back(std::move(s));
    }
    for (int i = 0; i < numChan; ++i)
        h.channels.push_back(ini.readString("CHANNELS", "CHAN" + std::to_string(i)));
    return h;
}

} // namespace records
