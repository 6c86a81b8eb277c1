#pragma once
// The one line a console without a screen prints for what its map would show: each enabled
// site's bearing and signal (or "down", "-" without one, "(left out)" when the fix left it
// out), then the fix with its 95% ellipse, or "no fix". The fix is told whatever the map is
// set to draw: nobody sees the map there.
#include "sites/sites.h"

#include <string>

namespace sites {

std::string HeadlessStatusLine(const TSites& sites);

} // namespace sites
