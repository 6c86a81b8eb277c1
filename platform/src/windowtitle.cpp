#include "platform/windowtitle.h"

#include <QApplication>
#include <QFontMetrics>

namespace platform {

namespace {
// The icon, the buttons and the margins of a common title bar, measured under the usual
// window managers at their default sizes.
constexpr int kTitleBarChrome = 100;
} // namespace

int titleWidth(const QWidget& window) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + kTitleBarChrome;
}

} // namespace platform
