// The site model: configuration, bearing state, marker and bearing line. The network link is
// in sitelink.cpp.
#include "sites/site.h"

#include "sitelink.h"

#include "dfproto/firmware.h"
#include "platform/cp1252.h"
#include "platform/tickcount.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QTimer>

#include <atomic>
#include <cmath>

namespace sites {

namespace {

std::atomic<std::uint32_t> nextSiteId{1};

} // namespace

std::optional<TColor> ColourFromName(std::string_view name) {
    for (const auto& c : kSiteColours)
        if (name == c.Name)
            return c.Value;
    return std::nullopt;
}

int ColourIndex(TColor colour) {
    for (std::size_t i = 0; i < kSiteColours.size(); ++i)
        if (kSiteColours[i].Value == colour)
            return static_cast<int>(i);
    return -1;
}

QColor ToQColor(TColor colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

TSite::TSite(const geo::TLocation& where)
    : id_(nextSiteId.fetch_add(1)), location_(where), bearingTime_(platform::tickCount()),
      window_([this](unsigned msg, platform::WParam, platform::LParam) {
          if (msg == kLinkSendMessage) {
              SendNextCommand();
              return platform::LResult{1};
          }
          return platform::LResult{0};
      }) {}

TSite::~TSite() {
    // Stops the link before anything it uses goes.
    link_.reset();
    gps_.reset();
}

void TSite::SetColour(TColor colour) {
    colour_ = colour & 0xFFFFFFu;
}

void TSite::SetLineWidth(int width) {
    lineWidth_ = width;
}

void TSite::SetDisplayState(TDisplayState state) {
    displayState_ = state;
    if (state == TDisplayState::None)
        bearing_ = kNoBearing;
}

void TSite::SetFrequencyConfirmed(bool on) {
    frequencyConfirmed_ = on;
    if (on)
        confirmedSinceChange_ = true;
    else
        checkCount_ = 0;
}

// ---- map and drawing
// -----------------------------------------------------------------------------

void TSite::LocateSite(const geo::TMapTransform& map) {
    map.MapToScreen(location_, screenX_, screenY_);
    const int h = markerSize_ / 2;
    markerRect_ = QRect(screenX_ - h, screenY_ - h, 2 * h + 1, 2 * h + 1);
}

namespace {

// The font of the site names on the map.
const QFont& NameFont() {
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(12);
        f.setBold(true);
        return f;
    }();
    return font;
}

QSize NameSize(const std::string& name) {
    const QFontMetrics fm(NameFont());
    return {fm.horizontalAdvance(platform::fromCp1252(name)) + 6, fm.height() + 2};
}

} // namespace

void TSite::PaintSite(QPainter& canvas, bool showBearing) const {
    if (!enabled_)
        return;
    const QColor colour = ToQColor(colour_);
    canvas.save();
    // Frame and fill in one colour: the filled square.
    canvas.fillRect(markerRect_, colour);
    const bool line = displayState_ != TDisplayState::None && showBearing && lineEndX_ >= 0;
    if (line) {
        QPen pen(displayState_ == TDisplayState::Dimmed ? ToQColor(kGray) : colour);
        pen.setWidth(lineWidth_);
        pen.setCapStyle(Qt::RoundCap);
        if (rejected_) {
            // Flat ends: round caps would close most of each gap of a wide line.
            pen.setStyle(Qt::DashLine);
            pen.setCapStyle(Qt::FlatCap);
        }
        canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
        canvas.setPen(pen);
        canvas.drawLine(LineStart(), QPoint(lineEndX_, lineEndY_));
    }
    if (services_ && services_->ShowNames && !name_.empty()) {
        // Black on white in a frame of the site's colour: readable on any map picture.
        const QString text = platform::fromCp1252(name_);
        canvas.setFont(NameFont());
        QPen frame(colour);
        frame.setWidth(1);
        for (const QRect& box : {MarkerNameBox(), line ? LineNameBox() : QRect()}) {
            if (box.isEmpty())
                continue;
            canvas.setPen(frame);
            canvas.setBrush(Qt::white);
            canvas.drawRect(box.adjusted(0, 0, -1, -1));
            canvas.setPen(Qt::black);
            canvas.drawText(box, Qt::AlignCenter, text);
        }
    }
    canvas.restore();
}

QRect TSite::MarkerNameBox() const {
    if (name_.empty())
        return {};
    const QSize size = NameSize(name_);
    return {markerRect_.left() + markerRect_.width() + 3, screenY_ - size.height() / 2,
            size.width(), size.height()};
}

QRect TSite::LineNameBox() const {
    if (name_.empty() || lineEndX_ < 0)
        return {};
    // Inside the far end, on the site's side of it: the end lies on the picture's edge.
    const QSize size = NameSize(name_);
    const QPoint start = LineStart();
    const int left = lineEndX_ >= start.x() ? lineEndX_ - size.width() - 2 : lineEndX_ + 2;
    const int top = lineEndY_ >= start.y() ? lineEndY_ - size.height() - 2 : lineEndY_ + 2;
    return {left, top, size.width(), size.height()};
}

std::optional<TSite::LineEnd> TSite::BearingLineEnd(int b, double lat0, double lon0, double x1,
                                                    double y1, double x2, double y2) {
    constexpr double k = 0.017453292519943278;
    const double mid = (y1 + y2) / 2;
    if (b < 0 || b >= 360)
        return std::nullopt;
    if (b == 0)
        return LineEnd{y2, lon0};
    if (b == 180)
        return LineEnd{y1, lon0};
    if (b == 90)
        return LineEnd{lat0, x2};
    if (b == 270)
        return LineEnd{lat0, x1};
    if (b < 90) { // north-east
        const double t = std::tan(b * k);
        const double lon = lon0 + t * (y2 - lat0) / std::cos(y2 * k);
        if (lon > x2)
            return LineEnd{lat0 + std::cos(mid * k) * (x2 - lon0) / t, x2};
        return LineEnd{y2, lon};
    }
    if (b < 180) { // south-east
        const double t = std::tan((180 - b) * k);
        const double lon = lon0 + t * (lat0 - y1) / std::cos(y1 * k);
        if (lon > x2)
            return LineEnd{lat0 - std::cos(mid * k) * (x2 - lon0) / t, x2};
        return LineEnd{y1, lon};
    }
    if (b < 270) { // south-west
        const double t = std::tan((b - 180) * k);
        const double lon = lon0 - t * (lat0 - y1) / std::cos(y1 * k);
        if (lon >= x1)
            return LineEnd{y1, lon};
        return LineEnd{lat0 - std::cos(mid * k) * (lon0 - x1) / t, x1};
    }
    // north-west
    const double t = std::tan((360 - b) * k);
    const double lon = lon0 - t * (y2 - lat0) / std::cos(y2 * k);
    if (lon >= x1)
        return LineEnd{y2, lon};
    return LineEnd{lat0 + std::cos(mid * k) * (lon0 - x1) / t, x1};
}

void TSite::SetBearingLine(int bearing, const geo::TMapTransform& map) {
    bearing_ = bearing;
    if (bearing < 0)
        return;
    bearingTime_ = platform::tickCount();
    displayState_ = TDisplayState::Fresh;
    // A site that moves draws the line from where it was when the bearing came.
    bearingOrigin_.reset();
    if (!track_.Empty())
        bearingOrigin_ = PositionAt(bearingTime_).value_or(location_);
    RelocateBearingLine(map);
    StatusBarChanged();
}

void TSite::RelocateBearingLine(const geo::TMapTransform& map) {
    if (bearing_ < 0) {
        // A line kept from before (a site declared down keeps its last line until it
        // expires) cannot be placed on the new map without its bearing: it goes rather
        // than stand in the wrong place.
        lineEndX_ = -1;
        lineEndY_ = -1;
        return;
    }
    const geo::TLocation& origin = bearingOrigin_ ? *bearingOrigin_ : location_;
    if (bearingOrigin_)
        map.MapToScreen(origin, lineStartX_, lineStartY_);
    const auto end =
        BearingLineEnd(bearing_, origin.Latitude.ToDegrees(), origin.Longitude.ToDegrees(),
                       map.GetX1(), map.GetY1(), map.GetX2(), map.GetY2());
    if (end) {
        map.MapToScreen(geo::TLocation::fromDegrees(end->Latitude, end->Longitude), lineEndX_,
                        lineEndY_);
    } else {
        // No line is defined for a bearing of 360 or more (DF units never send one).
        lineEndX_ = -1;
        lineEndY_ = -1;
    }
}

void TSite::ClearBearing() {
    bearing_ = kNoBearing;
    rejected_ = false;
    lineEndX_ = -1;
    lineEndY_ = -1;
}

void TSite::MarkDown() {
    bearing_ = kDownBearing;
    noBearing_ = false;
    StatusBarChanged();
}

void TSite::MarkUp() {
    bearing_ = kNoBearing;
    noBearing_ = false;
    StatusBarChanged();
}

bool TSite::FirmwareSupportsReceiver() const {
    if (swVersion_.empty() || rxType_ != rxAOR5000)
        return true;
    // Read as a decimal number (hundredths); a text that is no number reads as 0, which is
    // older than any firmware.
    return dfproto::ParseFirmwareVersion(swVersion_) >= 423;
}

QRect TSite::MarkerArea() const {
    const QRect marker = markerRect_.adjusted(-2, -2, 2, 2);
    if (services_ && services_->ShowNames)
        return marker.united(MarkerNameBox());
    return marker;
}

QRegion TSite::LineArea() const {
    if (lineEndX_ < 0) // no line is drawn
        return {};
    const int w = lineWidth_ + 4;
    const QPoint start = LineStart();
    const int sx = start.x(), sy = start.y(), ex = lineEndX_, ey = lineEndY_;
    QRegion r(
        QPolygon({QPoint(sx - w, sy), QPoint(sx + w, sy), QPoint(ex + w, ey), QPoint(ex - w, ey)}));
    r += QRegion(
        QPolygon({QPoint(sx, sy - w), QPoint(sx, sy + w), QPoint(ex, ey + w), QPoint(ex, ey - w)}));
    // The pen's round ends reach past both end points; a band alone leaves them out on a
    // line that is nearly horizontal or vertical.
    r += QRect(sx - w, sy - w, 2 * w + 1, 2 * w + 1);
    r += QRect(ex - w, ey - w, 2 * w + 1, 2 * w + 1);
    if (services_ && services_->ShowNames)
        r += LineNameBox();
    return r;
}

QPoint TSite::LineStart() const {
    return bearingOrigin_ ? QPoint(lineStartX_, lineStartY_) : QPoint(screenX_, screenY_);
}

void TSite::StatusBarChanged() const {
    // Only this site's panel: a network of hundreds of sites changes hundreds a second.
    if (services_ && services_->OnSitePanelChanged)
        services_->OnSitePanelChanged(*this);
    else if (services_ && services_->OnStatusBarChanged)
        services_->OnStatusBarChanged();
}

void TSite::PostMain(unsigned msg) const {
    if (services_ && services_->MainWindow)
        services_->MainWindow.post(msg, id_);
}

} // namespace sites
