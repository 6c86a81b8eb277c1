// The tracking console's track: the live collection's bearings into the tracker, its parts
// on the map behind the View switches, the operator's "New Track", and its status text.
#include "azimarkform.h"

#include "geo/tmap.h"
#include "platform/tickcount.h"

#include <QAction>
#include <QMenu>

#include <functional>

namespace azimark {

void TAzimarkForm::CreateTrackMenu(QMenu* view) {
    view->addSeparator();
    TrackTrail1 = AddItem(view, "TrackTrail1", QStringLiteral("Track"),
                          &TAzimarkForm::TrackView1Click);
    TrackRegion1 = AddItem(view, "TrackRegion1", QStringLiteral("Track 95% Region"),
                           &TAzimarkForm::TrackView1Click);
    CourseSpeed1 = AddItem(view, "CourseSpeed1", QStringLiteral("Course and Speed"),
                           &TAzimarkForm::TrackView1Click);
    TrackPrediction1 = AddItem(view, "TrackPrediction1", QStringLiteral("Track Prediction"),
                               &TAzimarkForm::TrackView1Click);
    for (QAction* a : {TrackTrail1, TrackRegion1, CourseSpeed1, TrackPrediction1})
        a->setCheckable(true);
    NewTrack1 =
        AddItem(view, "NewTrack1", QStringLiteral("New Track"), &TAzimarkForm::NewTrack1Click);
}

void TAzimarkForm::ApplyTrackView(const azconfig::TView& v) {
    TrackTrail1->setChecked(v.TRACKTRAIL);
    TrackRegion1->setChecked(v.TRACKREGION);
    CourseSpeed1->setChecked(v.TRACKARROW);
    TrackPrediction1->setChecked(v.TRACKPREDICT);
    trackView_.Trail = v.TRACKTRAIL;
    trackView_.Region = v.TRACKREGION;
    trackView_.Arrow = v.TRACKARROW;
    trackView_.Prediction = v.TRACKPREDICT;
}

void TAzimarkForm::StoreTrackView(azconfig::TView& v) const {
    v.TRACKTRAIL = TrackTrail1->isChecked();
    v.TRACKREGION = TrackRegion1->isChecked();
    v.TRACKARROW = CourseSpeed1->isChecked();
    v.TRACKPREDICT = TrackPrediction1->isChecked();
}

void TAzimarkForm::TrackView1Click() {
    trackView_.Trail = TrackTrail1->isChecked();
    trackView_.Region = TrackRegion1->isChecked();
    trackView_.Arrow = CourseSpeed1->isChecked();
    trackView_.Prediction = TrackPrediction1->isChecked();
    mapView_->Map()->update();
    statusBar_->update();
    SaveSettings();
}

void TAzimarkForm::NewTrack1Click() {
    tracker_.NewTrack();
    WriteEvent("Track ended by the operator\r\n");
    mapView_->Map()->update();
    statusBar_->update();
}

void TAzimarkForm::FeedTrack() {
    // The bearings' times are tick counts of 32 bits: their differences unwrap them.
    const std::uint32_t now = platform::tickCount();
    if (trackTickSet_)
        trackClock_ += static_cast<std::uint32_t>(now - trackTick_) / 1000.0;
    trackTick_ = now;
    trackTickSet_ = true;
    const int channel =
        static_cast<int>(std::hash<std::string>{}(channelControl_.ChanNameText()) & 0x7FFFFFFF);
    bool changed = false;
    for (const auto& site : sites_->Sites()) {
        if (!site->Enabled() || site->Bearing() < 0)
            continue;
        auto [seen, added] = trackSeen_.try_emplace(site.get(), site->BearingTime());
        if (!added && seen->second == site->BearingTime())
            continue;
        seen->second = site->BearingTime();
        const double age = static_cast<std::uint32_t>(now - site->BearingTime()) / 1000.0;
        const track::TBearing b{trackClock_ - age,
                                site->Location().Latitude.ToDegrees(),
                                site->Location().Longitude.ToDegrees(),
                                static_cast<double>(site->Bearing()),
                                channel,
                                site->Name()};
        const int before = tracker_.State().TrackId;
        const track::TBearingOutcome o = tracker_.Add(b);
        if (o.Outcome == track::TBearingOutcome::Gated)
            WriteEvent(track::GatedEventLine(b, o));
        const int after = tracker_.State().TrackId;
        if (o.NewTrack != track::TNewTrackReason::None && after != before)
            WriteEvent(track::NewTrackEventLine(after, o.NewTrack));
        changed = true;
    }
    if (!changed)
        return;
    const track::TTrackState st = tracker_.State();
    if (st.Valid && trackView_.Region && trackRegionLogged_ != st.TrackId &&
        !tracker_.Region().Elliptic) {
        trackRegionLogged_ = st.TrackId;
        WriteEvent(track::RegionEventLine(st.TrackId));
    }
    if (trackView_.Any()) {
        mapView_->Map()->update();
        statusBar_->update();
    }
}

void TAzimarkForm::PaintTrack(QPainter& canvas) const {
    // The live track; a replay draws none of its own yet.
    if (playback_ || !trackView_.Any())
        return;
    const geo::TMap* map = mapView_->Map();
    if (!map->HasPicture())
        return;
    track::PaintTrack(canvas, map->Transform(), tracker_, trackView_);
}

std::string TAzimarkForm::TrackStatus() const {
    if (!trackView_.Any())
        return {};
    return track::TrackStatusText(tracker_.State());
}

} // namespace azimark
