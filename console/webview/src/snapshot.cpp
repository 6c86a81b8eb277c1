#include "webview/snapshot.h"

#include "fixexport/writers.h"
#include "platform/cp1252.h"
#include "sites/sites.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace webview {

namespace {

double Round7(double v) {
    return std::round(v * 1e7) / 1e7;
}

QJsonArray Point(double lat, double lon) {
    return QJsonArray{Round7(lat), Round7(lon)};
}

template <typename Points> QJsonArray Path(const Points& points) {
    QJsonArray path;
    for (const auto& p : points)
        path.append(Point(p.Latitude, p.Longitude));
    return path;
}

QString Colour(std::uint32_t c) {
    return sites::ToQColor(c).name();
}

} // namespace

TViewSnapshot TakeSnapshot(const sites::TSites& sites, const QDateTime& now,
                           const std::string& channel) {
    TViewSnapshot snap;
    snap.Time = now;
    snap.Channel = channel;
    fixexport::TExportSet set = fixexport::FromSites(sites, &sites.GeoFix(), now, channel);
    // FromSites lists the enabled sites with a bearing in the estimate's order; walk the same
    // order to pair each bearing with its site's look.
    auto next = set.Bearings.begin();
    auto take = [&](const sites::TSite& s, const std::string& name, bool isVirtual) {
        if (!s.Enabled())
            return;
        TViewSite v;
        v.Name = name;
        v.Latitude = s.Location().Latitude.ToDegrees();
        v.Longitude = s.Location().Longitude.ToDegrees();
        v.Colour = s.Colour();
        v.LineWidth = s.LineWidth();
        v.Virtual = isVirtual;
        if (s.Bearing() >= 0 && next != set.Bearings.end()) {
            const fixexport::TExportBearing& b = *next++;
            // A line the console no longer draws (display state None) is no line here.
            if (s.DisplayState() != sites::TDisplayState::None) {
                v.Bearing = b.Bearing;
                v.Signal = b.Strength;
                v.Rejected = b.Rejected || s.Rejected();
                v.Dimmed = s.DisplayState() == sites::TDisplayState::Dimmed;
            }
        }
        snap.Sites.push_back(std::move(v));
    };
    for (const auto& s : sites.Sites())
        take(*s, s->Name(), false);
    const auto& virtuals = sites.VirtualSites();
    for (std::size_t n = 0; n < virtuals.size(); ++n)
        take(*virtuals[n], sites::TSites::VirtualSiteName(n), true);
    if (!set.Fixes.empty())
        snap.Fix = std::move(set.Fixes.front());
    return snap;
}

QByteArray SnapshotJson(const TViewSnapshot& snap) {
    fixexport::TExportStyle style;
    style.LineLength = snap.LineLength;
    style.LinePoints = 8;
    style.EllipsePoints = 49;
    QJsonArray sitesJson;
    for (const TViewSite& s : snap.Sites) {
        QJsonObject o{{"name", platform::fromCp1252(s.Name)},
                      {"lat", Round7(s.Latitude)},
                      {"lon", Round7(s.Longitude)},
                      {"colour", Colour(s.Colour)},
                      {"width", s.LineWidth},
                      {"virtual", s.Virtual},
                      {"signal", s.Signal},
                      {"dimmed", s.Dimmed},
                      {"rejected", s.Rejected}};
        if (s.Bearing >= 0) {
            o.insert("bearing", s.Bearing);
            fixexport::TExportBearing b;
            b.Latitude = s.Latitude;
            b.Longitude = s.Longitude;
            b.Bearing = s.Bearing;
            o.insert("line", Path(fixexport::BearingLine(b, style)));
        } else {
            o.insert("bearing", QJsonValue::Null);
        }
        sitesJson.append(o);
    }
    QJsonValue fix = QJsonValue::Null;
    if (snap.Fix && snap.Fix->Fix.Valid) {
        const posest::TGeoFix& f = snap.Fix->Fix;
        QJsonArray used;
        for (const std::string& name : snap.Fix->UsedSites)
            used.append(platform::fromCp1252(name));
        fix = QJsonObject{{"lat", f.Latitude},
                          {"lon", f.Longitude},
                          {"semi_major_m", std::round(f.SemiMajor * 10) / 10},
                          {"semi_minor_m", std::round(f.SemiMinor * 10) / 10},
                          {"major_azimuth_deg", std::round(f.MajorAzimuth * 10) / 10},
                          {"used", used},
                          {"ellipse", Path(fixexport::EllipseRing(f, style))}};
    }
    const QJsonObject root{{"seq", static_cast<qint64>(snap.Seq)},
                           {"time", fixexport::IsoTime(snap.Time)},
                           {"channel", platform::fromCp1252(snap.Channel)},
                           {"sites", sitesJson},
                           {"fix", fix},
                           {"track", Path(snap.Track)}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace webview
