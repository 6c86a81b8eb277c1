// The map's view: "Show All Sites", and a home that keeps no view of its own opening on its
// sites.
#include "azimarkform.h"

#include <QAction>
#include <QEvent>
#include <QScrollArea>
#include <QTimer>

namespace azimark {

namespace {
// Room around the outermost site or fix: a marker and its name stay whole.
constexpr int kFitMargin = 60;
} // namespace

void TAzimarkForm::ShowAllSites1Click() {
    fitPending_ = false;
    if (FitSitesInView())
        SaveSettings();
}

bool TAzimarkForm::FitSitesInView() {
    std::vector<geo::TLocation> where;
    const sites::TSites& shown = CurrentSites();
    for (const auto& site : shown.Sites())
        if (site->Enabled())
            where.push_back(site->Location());
    for (const auto& v : shown.VirtualSites())
        if (v->Enabled())
            where.push_back(v->Location());
    if (shown.GeoFix().Valid)
        where.push_back(
            geo::TLocation::fromDegrees(shown.GeoFix().Latitude, shown.GeoFix().Longitude));
    return mapView_->ShowLocations(where, kFitMargin);
}

void TAzimarkForm::FollowFirstView(QEvent::Type why) {
    // Until the operator zooms, scrolls by a command or picks a map, the view follows the
    // window's size, and takes in a fix that appears outside it.
    if (!fitPending_ || !mapView_->Map()->HasPicture())
        return;
    if (why != QEvent::Resize) {
        const posest::TGeoFix& fix = CurrentSites().GeoFix();
        if (!fix.Valid ||
            mapView_->InView(geo::TLocation::fromDegrees(fix.Latitude, fix.Longitude)))
            return;
    }
    // Later, from the event loop: a resize is still being handled (zooming changes the scroll
    // bars, and so the viewport's size, again), and an estimate is reported from inside the
    // site collection's reply handling, which a new map scale must not run into.
    if (fitQueued_)
        return;
    fitQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        fitQueued_ = false;
        if (fitPending_)
            FitSitesInView();
    });
}

} // namespace azimark
