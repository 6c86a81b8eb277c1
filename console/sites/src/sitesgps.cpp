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
    // The fix changes only when this report is the first after the site's bearing: the
    // bearing's place then moves from the report before it to between the two.
    const auto& fixes = site.Track().Fixes();
    const auto after = [](std::uint32_t a, std::uint32_t b) {
        return static_cast<std::int32_t>(b - a) > 0;
    };
    if (site.Enabled() && site.Bearing() >= 0 && fixes.size() >= 2 &&
        after(fixes[fixes.size() - 2].tick, site.BearingTime()) &&
        !after(fixes.back().tick, site.BearingTime()))
        EstimatePosition();
    if (OnSiteMoved)
        OnSiteMoved(site);
}

} // namespace sites
