#pragma once
// A site that moves: its positions as gpsd reports them, kept with their times.
//
// TPositionTrack holds the positions of one site stamped with the console's millisecond tick
// (platform::tickCount, the clock every bearing's time is stamped with), so a bearing is
// placed where the site was when the console received it. The receive time is used rather
// than the receiver's own time stamp: both stamps then come from one clock, whatever the
// console's clock is set to.
//
// TGpsdFeed is a client of gpsd's JSON protocol over TCP on the window thread: it asks for
// JSON reports (?WATCH={"enable":true,"json":true}), takes each TPV report's mode, lat and lon
// and tells its owner. It keeps its own state: a mode below 2 is no fix; no report with a fix
// for kGpsStaleMs is stale; a connection that cannot be made or drops is down and is tried
// again every kGpsRetryMs. Bearings are relative to true north; the position alone is used
// (no heading).
#include "geo/latlong.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QTcpSocket;
class QTimer;

namespace sites {

enum class TGpsState {
    Off,        // the site has a fixed position
    Connecting, // no report yet
    Current,    // the last report had a fix and is recent
    NoFix,      // gpsd reports no fix (mode 0 or 1)
    Stale,      // no report with a fix for kGpsStaleMs
    Down,       // no connection to gpsd
};
// What the site's status panel adds: "NO GPS" (Off), "GPS WAIT", "GPS", "NO FIX", "GPS OLD",
// "GPS DOWN".
const char* GpsStateText(TGpsState state);

inline constexpr int kGpsStaleMs = 5000;
inline constexpr int kGpsRetryMs = 3000;
// A position is taken for a time when one lies within this of it, or when the time lies
// between two positions at most kTrackGapMs apart (then interpolated).
inline constexpr std::uint32_t kTrackNearestMs = 3000;
inline constexpr std::uint32_t kTrackGapMs = 10000;
// Positions older than this (relative to the newest) are dropped.
inline constexpr std::uint32_t kTrackKeepMs = 30 * 60 * 1000;

class TPositionTrack {
public:
    struct Fix {
        std::uint32_t tick;
        double latitude;  // degrees, north positive
        double longitude; // degrees, east positive
    };
    // Appends a position; one older than the newest kept (a clock step back) starts the track
    // again.
    void Add(std::uint32_t tick, double latitude, double longitude);
    void Clear() { fixes_.clear(); }
    bool Empty() const { return fixes_.empty(); }
    const Fix& Newest() const { return fixes_.back(); }
    const std::deque<Fix>& Fixes() const { return fixes_; }
    // The position at `tick`: interpolated between the positions around it when they are at
    // most kTrackGapMs apart, else the nearest one within kTrackNearestMs; nothing otherwise.
    std::optional<geo::TLocation> At(std::uint32_t tick) const;

private:
    std::deque<Fix> fixes_;
};

// "host:port" with a port 1..65535 and a host that is not empty ("[::1]:2947" for an IPv6
// address); nothing otherwise.
struct GpsdAddress {
    std::string host;
    std::uint16_t port = 0;
};
std::optional<GpsdAddress> ParseGpsdAddress(std::string_view text);

// What one line of gpsd's JSON stream says about the position: nothing for a line that is no
// TPV report; a TPV with mode below 2 or without lat/lon is no fix.
struct GpsdReport {
    int mode = 0;
    std::optional<double> latitude;
    std::optional<double> longitude;
    bool HasFix() const { return mode >= 2 && latitude && longitude; }
};
std::optional<GpsdReport> ParseGpsdLine(std::string_view line);

class TGpsdFeed : public QObject {
public:
    explicit TGpsdFeed(GpsdAddress address, QObject* parent = nullptr);
    ~TGpsdFeed() override;

    void Start();
    void Stop();
    TGpsState State() const { return state_; }

    // A position with a fix, in degrees.
    std::function<void(double latitude, double longitude)> OnPosition;
    std::function<void(TGpsState)> OnStateChanged;

private:
    void Connect();
    void ReadLines();
    void Dropped();
    void DropSocket();
    void SetState(TGpsState state);

    GpsdAddress address_;
    std::unique_ptr<QTcpSocket> socket_;
    std::unique_ptr<QTimer> staleTimer_;
    std::unique_ptr<QTimer> retryTimer_;
    std::string partial_;
    TGpsState state_ = TGpsState::Off;
};

} // namespace sites
