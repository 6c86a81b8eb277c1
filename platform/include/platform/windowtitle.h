#pragma once
// Room for a window's title. The window manager draws the title in the title bar beside the
// window's icon and buttons, and shortens it to fit the window's width ("Pa…rd"); a dialog laid
// out only for its controls can be narrower than its own title.
#include <QWidget>

namespace platform {

// The least width at which the title bar shows the window's title whole (a bold face of the
// application's font, and room for the icon and three buttons).
int titleWidth(const QWidget& window);

} // namespace platform
