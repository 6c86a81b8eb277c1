// TAzimarkForm: the field view, the console's live picture served to web browsers. The window
// hands a snapshot to the view after each repaint of the map, once the reply handler that
// asked for the repaint has returned; the view's own thread makes and sends the page's text.
#include "azimarkform.h"

#include "fieldviewpage.h"
#include "optionsdlg.h"
#include "platform/cp1252.h"
#include "platform/prompts.h"

#include <QTabWidget>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace azimark {

namespace {

constexpr double kMetresPerDegree = 111320.0;
constexpr const char* kFieldViewCaption = "Field View";

// The console draws each bearing line to the edge of its map picture: the page's lines reach
// as far, the picture's diagonal (50 km without a map).
double LineLength(const geo::TMap& map) {
    if (!map.HasPicture())
        return 50000;
    const double midLat = (map.GetY1() + map.GetY2()) / 2 * std::numbers::pi / 180;
    const double dx = (map.GetX2() - map.GetX1()) * kMetresPerDegree * std::cos(midLat);
    const double dy = (map.GetY2() - map.GetY1()) * kMetresPerDegree;
    return std::max(1000.0, std::hypot(dx, dy));
}

} // namespace

void TAzimarkForm::LoadFieldView(const platform::IniFile& ini) {
    fieldViewSettings_ = webview::ReadFieldView(ini);
    ApplyFieldView();
}

void TAzimarkForm::ApplyFieldView(bool tell) {
    if (!fieldViewSettings_.Enabled && !fieldView_)
        return; // never switched on: no thread, no socket
    if (!fieldView_) {
        fieldView_ = std::make_unique<webview::TFieldView>();
        FieldViewMapChanged();
    }
    const std::string why = fieldView_->Apply(fieldViewSettings_);
    if (why.empty()) {
        if (fieldView_->Serving())
            PublishFieldView();
        return;
    }
    const std::string line = "Field view on " + fieldViewSettings_.Address + ":" +
                             std::to_string(fieldViewSettings_.Port) + " is off: " + why;
    const std::string text = platform::toCp1252(QString::fromStdString(line));
    WriteEvent(text + "\r\n");
    if (tell)
        platform::ask(kFieldViewCaption, text, platform::Buttons::Ok, platform::Icon::Warning);
    else
        std::fprintf(stderr, "Azimark: %s\n", line.c_str());
}

void TAzimarkForm::FieldViewRepaint() {
    if (!fieldView_ || !fieldView_->Serving() || fieldViewDue_)
        return;
    fieldViewDue_ = true;
    QTimer::singleShot(0, this, [this] {
        fieldViewDue_ = false;
        PublishFieldView();
    });
}

void TAzimarkForm::FieldViewMapChanged() {
    if (!fieldView_)
        return;
    const geo::TMap* map = mapView_->Map();
    if (map->HasPicture())
        fieldView_->SetMapFile(mapView_->MapPath(), map->Transform().MapCoordinates());
    else
        fieldView_->SetMap(QImage(), map->Transform().MapCoordinates());
    FieldViewRepaint();
}

void TAzimarkForm::PublishFieldView() {
    if (!fieldView_ || !fieldView_->Serving())
        return;
    webview::TViewSnapshot snap = webview::TakeSnapshot(
        CurrentSites(), QDateTime::currentDateTimeUtc(), channelControl_.ChanNameText());
    snap.LineLength = LineLength(*mapView_->Map());
    // The transmitter's track, as the console draws it: while its trail is shown.
    if (trackView_.Trail) {
        const track::TTracker& shown = playback_ ? ReplayTracker() : tracker_;
        for (const auto& p : shown.Current().Points)
            snap.Track.push_back({p.Latitude, p.Longitude});
    }
    fieldView_->Publish(std::move(snap));
}

} // namespace azimark
