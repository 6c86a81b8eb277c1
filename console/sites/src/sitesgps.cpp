// The site collection's part in sites that move: starting their gpsd feeds, following their
// markers, and placing each bearing in the fix where its site was when it came.
#include "sites/sites.h"

namespace sites {

void TSites::StartGps() {
    for (const auto& s : sites_)
        s->StartGps();
}

void TSites::StopGps() {
    for (const auto& s : sites_)
        s->StopGps();
}

posest::TPosEntry TSites::SiteEntry(const TSite& site) const {
    posest::TPosEntry entry{site.Location(), site.Bearing(), site.Enabled()};
    const auto where = site.PositionAt(site.BearingTime());
    if (site.Gpsd().empty()) {
        // A fixed site, or a replayed one that moves as its recording says.
        if (!site.Track().Empty())
            entry.Location = where.value_or(site.Location());
        return entry;
    }
    if (!site.PositionCurrent() || !where)
        entry.Enabled = false;
    else
        entry.Location = *where;
    return entry;
}

void TSites::SiteMoved(TSite& site) {
    Repaint(site.MarkerArea());
    LocateOnMap(site);
    if (site.Enabled() && site.Bearing() >= 0)
        EstimatePosition();
    if (OnSiteMoved)
        OnSiteMoved(site);
}

} // namespace sites
