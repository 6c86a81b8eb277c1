#include "sites/sitegps.h"

#include "sites/site.h"

#include "platform/tickcount.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace sites {

namespace {

// Lines longer than this are no report gpsd sends (a TPV is a few hundred bytes): the rest
// of such a line is dropped.
constexpr std::size_t kMaxLine = 16 * 1024;

// Signed milliseconds from a to b on the wrapping tick counter.
std::int64_t TickDiff(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(b - a);
}

// The event-log line of a change of the feed's state.
std::string GpsEventText(TGpsState state) {
    const std::string unused = ": its bearings are left out of the fix";
    switch (state) {
    case TGpsState::Off:
        return "GPS feed stopped";
    case TGpsState::Connecting:
        return "waiting for gpsd";
    case TGpsState::Current:
        return "GPS position current";
    case TGpsState::NoFix:
        return "gpsd reports no fix" + unused;
    case TGpsState::Stale:
        return "no GPS position for " + std::to_string(kGpsStaleMs / 1000) + " s" + unused;
    case TGpsState::Down:
        return "no connection to gpsd" + unused + ", trying again every " +
               std::to_string(kGpsRetryMs / 1000) + " s";
    }
    return {};
}

} // namespace

const char* GpsStateText(TGpsState state) {
    switch (state) {
    case TGpsState::Off:
        return "NO GPS";
    case TGpsState::Connecting:
        return "GPS WAIT";
    case TGpsState::Current:
        return "GPS";
    case TGpsState::NoFix:
        return "NO FIX";
    case TGpsState::Stale:
        return "GPS OLD";
    case TGpsState::Down:
        return "GPS DOWN";
    }
    return "";
}

// ---- the track ----------------------------------------------------------------------------------

void TPositionTrack::Add(std::uint32_t tick, double latitude, double longitude) {
    if (!fixes_.empty() && TickDiff(fixes_.back().tick, tick) < 0)
        fixes_.clear();
    fixes_.push_back({tick, latitude, longitude});
    while (TickDiff(fixes_.front().tick, tick) > static_cast<std::int64_t>(kTrackKeepMs))
        fixes_.pop_front();
}

std::optional<geo::TLocation> TPositionTrack::At(std::uint32_t tick) const {
    if (fixes_.empty())
        return std::nullopt;
    // The first position not before the tick.
    auto after = std::partition_point(fixes_.begin(), fixes_.end(),
                                      [&](const Fix& f) { return TickDiff(f.tick, tick) > 0; });
    if (after != fixes_.end() && after != fixes_.begin()) {
        const Fix& a = *(after - 1);
        const Fix& b = *after;
        const std::int64_t span = TickDiff(a.tick, b.tick);
        if (span > 0 && span <= static_cast<std::int64_t>(kTrackGapMs)) {
            const double f = static_cast<double>(TickDiff(a.tick, tick)) / span;
            double dLon = b.longitude - a.longitude;
            if (dLon > 180)
                dLon -= 360;
            else if (dLon < -180)
                dLon += 360;
            double lon = a.longitude + f * dLon;
            if (lon > 180)
                lon -= 360;
            else if (lon < -180)
                lon += 360;
            return geo::TLocation::fromDegrees(a.latitude + f * (b.latitude - a.latitude), lon);
        }
    }
    const Fix* nearest = nullptr;
    std::int64_t best = 0;
    for (auto it : {after, after == fixes_.begin() ? fixes_.end() : after - 1}) {
        if (it == fixes_.end())
            continue;
        const std::int64_t d = std::llabs(TickDiff(it->tick, tick));
        if (!nearest || d < best) {
            nearest = &*it;
            best = d;
        }
    }
    if (!nearest || best > static_cast<std::int64_t>(kTrackNearestMs))
        return std::nullopt;
    return geo::TLocation::fromDegrees(nearest->latitude, nearest->longitude);
}

// ---- parsing -----------------------------------------------------------------------------------

std::optional<GpsdAddress> ParseGpsdAddress(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string_view::npos)
        return std::nullopt; // an IPv6 address needs its brackets
    int v = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), v, 10);
    if (host.empty() || port.empty() || ec != std::errc() || end != port.data() + port.size() ||
        v < 1 || v > 65535)
        return std::nullopt;
    return GpsdAddress{std::string(host), static_cast<std::uint16_t>(v)};
}

std::optional<GpsdReport> ParseGpsdLine(std::string_view line) {
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(line.data(), static_cast<qsizetype>(line.size())));
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    if (o.value(QLatin1String("class")).toString() != QLatin1String("TPV"))
        return std::nullopt;
    GpsdReport r;
    r.mode = o.value(QLatin1String("mode")).toInt(0);
    const QJsonValue lat = o.value(QLatin1String("lat"));
    const QJsonValue lon = o.value(QLatin1String("lon"));
    if (lat.isDouble() && std::isfinite(lat.toDouble()) && std::fabs(lat.toDouble()) <= 90)
        r.latitude = lat.toDouble();
    if (lon.isDouble() && std::isfinite(lon.toDouble()) && std::fabs(lon.toDouble()) <= 180)
        r.longitude = lon.toDouble();
    return r;
}

// ---- the feed ----------------------------------------------------------------------------------

TGpsdFeed::TGpsdFeed(GpsdAddress address, QObject* parent)
    : QObject(parent), address_(std::move(address)), staleTimer_(std::make_unique<QTimer>()),
      retryTimer_(std::make_unique<QTimer>()) {
    staleTimer_->setSingleShot(true);
    staleTimer_->setInterval(kGpsStaleMs);
    connect(staleTimer_.get(), &QTimer::timeout, this, [this] {
        if (state_ == TGpsState::Current || state_ == TGpsState::Connecting)
            SetState(TGpsState::Stale);
    });
    retryTimer_->setSingleShot(true);
    retryTimer_->setInterval(kGpsRetryMs);
    connect(retryTimer_.get(), &QTimer::timeout, this, &TGpsdFeed::Connect);
}

TGpsdFeed::~TGpsdFeed() {
    if (socket_)
        socket_->disconnect(this);
}

void TGpsdFeed::Start() {
    if (state_ != TGpsState::Off)
        return;
    SetState(TGpsState::Connecting);
    Connect();
}

void TGpsdFeed::Stop() {
    retryTimer_->stop();
    staleTimer_->stop();
    DropSocket();
    partial_.clear();
    SetState(TGpsState::Off);
}

void TGpsdFeed::DropSocket() {
    if (!socket_)
        return;
    socket_->disconnect(this);
    socket_->abort();
    // Deleted later: this may run inside one of the socket's own signals.
    socket_.release()->deleteLater();
}

void TGpsdFeed::Connect() {
    DropSocket();
    partial_.clear();
    socket_ = std::make_unique<QTcpSocket>();
    connect(socket_.get(), &QTcpSocket::connected, this, [this] {
        if (state_ == TGpsState::Down)
            SetState(TGpsState::Connecting);
        socket_->write("?WATCH={\"enable\":true,\"json\":true}\n");
        staleTimer_->start();
    });
    connect(socket_.get(), &QTcpSocket::readyRead, this, &TGpsdFeed::ReadLines);
    connect(socket_.get(), &QTcpSocket::disconnected, this, &TGpsdFeed::Dropped);
    connect(socket_.get(), &QTcpSocket::errorOccurred, this, &TGpsdFeed::Dropped);
    socket_->connectToHost(QString::fromStdString(address_.host), address_.port);
}

void TGpsdFeed::Dropped() {
    if (state_ == TGpsState::Off || retryTimer_->isActive())
        return;
    staleTimer_->stop();
    SetState(TGpsState::Down);
    retryTimer_->start();
}

void TGpsdFeed::ReadLines() {
    const QByteArray data = socket_->readAll();
    for (const char c : data) {
        if (c != '\n') {
            if (partial_.size() < kMaxLine)
                partial_.push_back(c);
            continue;
        }
        const auto report = ParseGpsdLine(partial_);
        partial_.clear();
        if (!report)
            continue;
        if (!report->HasFix()) {
            SetState(TGpsState::NoFix);
            continue;
        }
        staleTimer_->start();
        SetState(TGpsState::Current);
        if (OnPosition)
            OnPosition(*report->latitude, *report->longitude);
    }
}

void TGpsdFeed::SetState(TGpsState state) {
    if (state == state_)
        return;
    state_ = state;
    if (OnStateChanged)
        OnStateChanged(state);
}

// ---- the site ----------------------------------------------------------------------------------

void TSite::SetGpsd(std::string address) {
    if (address == gpsd_)
        return;
    gpsd_ = std::move(address);
    if (gps_) {
        StopGps();
        StartGps();
    }
}

void TSite::StartGps() {
    if (gps_ || gpsd_.empty())
        return;
    const auto address = ParseGpsdAddress(gpsd_);
    if (!address)
        return;
    gps_ = std::make_unique<TGpsdFeed>(*address);
    gps_->OnPosition = [this](double lat, double lon) {
        MoveTo(platform::tickCount(), geo::TLocation::fromDegrees(lat, lon));
    };
    gps_->OnStateChanged = [this](TGpsState state) {
        TellLinkState(GpsEventText(state));
        StatusBarChanged();
        if (services_ && services_->OnGpsState)
            services_->OnGpsState(*this);
    };
    gps_->Start();
}

void TSite::StopGps() {
    if (!gps_)
        return;
    gps_.reset();
    StatusBarChanged();
    if (services_ && services_->OnGpsState)
        services_->OnGpsState(*this);
}

TGpsState TSite::GpsState() const {
    return gps_ ? gps_->State() : TGpsState::Off;
}

bool TSite::PositionCurrent() const {
    return gpsd_.empty() || GpsState() == TGpsState::Current;
}

std::optional<geo::TLocation> TSite::PositionAt(std::uint32_t tick) const {
    if (track_.Empty())
        return gpsd_.empty() ? std::optional<geo::TLocation>(location_) : std::nullopt;
    return track_.At(tick);
}

void TSite::MoveTo(std::uint32_t tick, const geo::TLocation& where) {
    const geo::TLocation from = location_;
    track_.Add(tick, where.Latitude.ToDegrees(), where.Longitude.ToDegrees());
    location_ = where;
    if (services_ && services_->OnMoved)
        services_->OnMoved(*this, from);
}

} // namespace sites
