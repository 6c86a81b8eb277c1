// The tracking console's track: the live collection's bearings into the tracker, its parts
// on the map behind the View switches, the operator's "New Track", and its status text.
#include "azimarkform.h"

#include "geo/tmap.h"
#include "playbackform.h"
#include "records/playfile.h"

#include <QAction>
#include <QMenu>

namespace azimark {

void TAzimarkForm::CreateTrackMenu(QMenu* view) {
    view->addSeparator();
    TrackTrail1 =
        AddItem(view, "TrackTrail1", QStringLiteral("Track"), &TAzimarkForm::TrackView1Click);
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
    trackRepaint_.setSingleShot(true);
    trackRepaint_.setInterval(TStatusPanels::kPanelRepaintMs);
    connect(&trackRepaint_, &QTimer::timeout, this, &TAzimarkForm::RepaintTrack);
}

void TAzimarkForm::RepaintTrackSoon() {
    if (!trackRepaint_.isActive())
        trackRepaint_.start();
}

void TAzimarkForm::RepaintTrack() {
    if (!trackView_.Any())
        return;
    mapView_->Map()->update();
    // The track's panel stands between the sites' panels and the message panel.
    const int index = CurrentSites().GetEnabledCount();
    if (index + 1 < static_cast<int>(statusBar_->Panels().size()))
        statusBar_->UpdatePanel(index);
}

void TAzimarkForm::ApplyTrackView(const azconfig::TView& v) {
    TrackTrail1->setChecked(v.TRACKTRAIL);
    TrackRegion1->setChecked(v.TRACKREGION);
    CourseSpeed1->setChecked(v.TRACKARROW);
    TrackPrediction1->setChecked(v.TRACKPREDICT);
    IncludeTracks1->setChecked(v.TRACKEXPORT);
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
    v.TRACKEXPORT = IncludeTracks1->isChecked();
}

void TAzimarkForm::TrackView1Click() {
    trackView_.Trail = TrackTrail1->isChecked();
    trackView_.Region = TrackRegion1->isChecked();
    trackView_.Arrow = CourseSpeed1->isChecked();
    trackView_.Prediction = TrackPrediction1->isChecked();
    // A row of site panels gains (or loses) the track's panel before the message panel.
    if (statusBar_->Panels().size() >= 2) {
        const QString message = MessagePanelText();
        BuildSitePanels();
        SetMessagePanel(message);
    }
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

void TAzimarkForm::FeedTrack(const sites::TSite& site) {
    if (!site.Enabled() || site.Bearing() < 0)
        return;
    // A site that moves gives its bearing from where it was when the bearing came, and none
    // while its position is not current.
    const auto where = site.PositionAt(site.BearingTime());
    if (!site.PositionCurrent() || !where)
        return;
    // On the recording's clock (days of the local time, as its records are stamped), so that
    // a replay of the recording hands the tracker the same bearings at the same times.
    const std::string& channel = channelControl_.ChanNameText();
    const track::TBearing b{records::ToDays(QDateTime::currentDateTime()) * 86400.0,
                            where->Latitude.ToDegrees(),
                            where->Longitude.ToDegrees(),
                            static_cast<double>(site.Bearing()),
                            TrackChannel(channel),
                            site.Name()};
    // The display's text, kept for the exports without the blanks it is shown between.
    const std::size_t from = channel.find_first_not_of(' ');
    trackChannelNames_[b.Channel] =
        from == std::string::npos ? std::string()
                                  : channel.substr(from, channel.find_last_not_of(' ') + 1 - from);
    const int before = tracker_.State().TrackId;
    const track::TBearingOutcome o = tracker_.Add(b);
    if (o.Outcome == track::TBearingOutcome::Gated)
        WriteEvent(track::GatedEventLine(b, o));
    const track::TTrackState st = tracker_.State();
    if (o.NewTrack != track::TNewTrackReason::None && st.TrackId != before)
        WriteEvent(track::NewTrackEventLine(st.TrackId, o.NewTrack));
    if (st.Valid && trackView_.Region && trackRegionLogged_ != st.TrackId &&
        !tracker_.Region().Elliptic) {
        trackRegionLogged_ = st.TrackId;
        WriteEvent(track::RegionEventLine(st.TrackId));
    }
    if (trackView_.Any())
        RepaintTrackSoon();
}

int TAzimarkForm::TrackChannel(const std::string& name) {
    return fixexport::TrackChannelKey(name);
}

void TAzimarkForm::StartReplayTrack(TPlaybackForm& form) {
    replayTrack_ = track::TReplayTrack(tracker_.Options());
    replayTrackPending_.reset();
    // A record's bearing is shown before its channel is told: the bearing waits for it
    // (ReplayTrackChannel).
    form.OnBearingShown = [this, &form](const records::ReplayBearing& b) {
        const auto& list = form.Sites().Sites();
        const sites::TSite& site = *list[static_cast<std::size_t>(b.site)];
        if (!site.Enabled() || b.bearing < 0)
            return;
        // A record's time is in days.
        replayTrackPending_.emplace(
            b.record, track::TBearing{b.time * 86400.0, site.Location().Latitude.ToDegrees(),
                                      site.Location().Longitude.ToDegrees(),
                                      static_cast<double>(b.bearing), 0, site.Name()});
    };
}

void TAzimarkForm::ReplayTrackChannel(const std::string& channel) {
    if (!replayTrackPending_)
        return;
    auto& [record, bearing] = *replayTrackPending_;
    bearing.Channel = TrackChannel(channel);
    trackChannelNames_[bearing.Channel] = channel;
    // A record shown again adds nothing; one before the last taken (the replay went back)
    // makes the track again from the records before it: at once for a single step, once the
    // replay stops while it runs backwards (ReplayTrackSettle).
    replayTrack_.Add(record, bearing);
    replayTrackPending_.reset();
    if (playback_ && !playback_->Replay().RewindTimerOn())
        replayTrack_.Settle();
    if (trackView_.Any())
        mapView_->Map()->update();
}

void TAzimarkForm::ReplayTrackSettle() {
    if (!playback_ || playback_->Replay().RewindTimerOn() || !replayTrack_.Unsettled())
        return;
    replayTrack_.Settle();
    if (trackView_.Any()) {
        mapView_->Map()->update();
        statusBar_->update();
        FieldViewRepaint();
    }
}

void TAzimarkForm::PaintTrack(QPainter& canvas) const {
    if (!trackView_.Any())
        return;
    const geo::TMap* map = mapView_->Map();
    if (!map->HasPicture())
        return;
    track::PaintTrack(canvas, map->Transform(), playback_ ? ReplayTracker() : tracker_, trackView_);
}

std::string TAzimarkForm::TrackStatus() const {
    if (!trackView_.Any())
        return {};
    return track::TrackStatusText((playback_ ? ReplayTracker() : tracker_).State());
}

} // namespace azimark
