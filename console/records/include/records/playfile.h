#pragma once
// The playback file format, read and written by small pure functions:
//
//   header        text in initialisation-file form (sections SITES and CHANNELS), never a
//                 byte of value 0
//   00 00 00 00 00
//   records       24 bytes each, little-endian, back to back to the end of the file:
//                   0  double   time: days since 30 December 1899, fraction = time of day
//                   8  int32    channel index (CHAN i), -1 for none
//                  12  int32    site index (NAME n with n = index + 1)
//                  16  int32    bearing, whole degrees
//                  20  int32    signal strength
//                 A site that moves also has position records, of the same size and on the
//                 same grid, in time order with the bearings:
//                   0  double   time, as above
//                   8  int32    -2 (kPositionChannel)
//                  12  int32    -2 - site index (never a site index: readers that know only
//                               bearings pass over a record whose site lies outside the list)
//                  16  int32    latitude, 1e-7 degrees, north positive
//                  20  int32    longitude, 1e-7 degrees, east positive
#include <QDateTime>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace records {

inline constexpr std::size_t kRecordSize = 24;
inline constexpr std::size_t kMarkerSize = 5;

struct PlayRecord {
    double time = 0; // days since 30 December 1899
    std::int32_t channel = -1;
    std::int32_t site = 0;
    std::int32_t bearing = 0;
    std::int32_t strength = 0;
    bool operator==(const PlayRecord&) const = default;
};

// A site's position as a record carries it.
struct PositionRecord {
    double time = 0;
    std::int32_t site = 0; // index in the header's site list
    double latitude = 0;   // degrees
    double longitude = 0;  // degrees
};
inline constexpr std::int32_t kPositionChannel = -2;
// The record of a position (latitude and longitude rounded to 1e-7 degrees).
PlayRecord MakePositionRecord(const PositionRecord& position);
// The position a record carries; nothing for a bearing record, and for a position record whose
// site or coordinates are out of range.
std::optional<PositionRecord> AsPosition(const PlayRecord& record);

std::array<std::uint8_t, kRecordSize> EncodeRecord(const PlayRecord& record);
PlayRecord DecodeRecord(std::span<const std::uint8_t, kRecordSize> bytes);

// Days since 30 December 1899 and back (local time, to the millisecond).
double ToDays(const QDateTime& when);
// An invalid QDateTime for a time that is not finite or outside years 100 .. 9999.
QDateTime FromDays(double days);
// A time stamp a replay can use: finite and within years 100 .. 9999 (above 0, since 0 is
// the replay's "no time").
bool IsUsableTime(double days);

// One site as the header carries it.
struct HeaderSite {
    std::string name;
    bool enabled = true;
    std::string latitude;  // seconds text form
    std::string longitude; // seconds text form
    int color = -1;
    int dim = 10;
    int lineWidth = 2; // not written; read with its default
    bool operator==(const HeaderSite&) const = default;
};

struct PlaybackHeader {
    std::vector<HeaderSite> sites;
    std::vector<std::string> channels; // channel names, in list order
    bool operator==(const PlaybackHeader&) const = default;
};

// The header text followed by the five zero bytes. Any byte of value 0 in a name or text is
// written as a blank, so the marker is the first run of five zero bytes in the file.
std::string HeaderBytes(const PlaybackHeader& header);

// Where the records start: the offset just after the first run of five zero bytes in the
// data, or nothing when there is none.
std::optional<std::size_t> FindRecordStart(std::span<const std::uint8_t> data);

// Counts are capped so that a damaged header cannot make a reader build millions of sites.
inline constexpr int kMaxHeaderSites = 1000;
inline constexpr int kMaxHeaderChannels = 10000;

// The header as the replay reads it (the bytes before the marker). Nothing, with a reason,
// when the text is no playback header (no SITES section with NUMSITE, or counts out of range).
std::optional<PlaybackHeader> ParseHeader(std::string_view text, std::string* why = nullptr);

} // namespace records
