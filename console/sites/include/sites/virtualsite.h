#pragma once
// TVirtualSite: a point the operator places on the map and gives a bearing by hand. It is
// drawn like a site with the letter "V" on its marker, and its bearing takes part in the
// position estimate like a DF site's; it is never polled, never dims and never expires. Only
// its position is kept in the configuration file (section VSITES).
//
// The bearing entry box belongs to the window: the collection asks for it through
// TSites::OnBearingEntry and hands the typed value back with VirtualBearingEntered.
#include "sites/site.h"

namespace sites {

// The bearing entry box of a virtual site: 40 x 20 pixels.
inline constexpr int kVirtualEditWidth = 40;
inline constexpr int kVirtualEditHeight = 20;

class TVirtualSite : public TSite {
public:
    // Enabled, marker 17 pixels, lime; the collection then applies its colour and width.
    explicit TVirtualSite(const geo::TLocation& where = geo::TLocation());

    bool Selected() const { return selected_; }
    void SetSelected(bool on) { selected_ = on; }

    // Where the entry box goes, in map-control pixels: its top-left corner 5 pixels left of
    // and above the marker's bottom-right corner.
    QPoint EditPosition() const;
    // The value the entry box opens with: the bearing, 0 when it is 0 or less.
    int EntryValue() const { return Bearing() > 0 ? Bearing() : 0; }

    // Marker and line, then the selection frame, the bearing and the "V" in the inverse of
    // the site colour, bold. Nothing for a disabled virtual site.
    void PaintVirtualSite(QPainter& canvas, bool showBearing) const;
    // The line area plus the box-sized rectangle at the marker's bottom-right corner raised
    // by 5 pixels (where the bearing text and the entry box stand).
    QRegion LineAndLabelArea() const;

private:
    bool selected_ = false;
};

} // namespace sites
