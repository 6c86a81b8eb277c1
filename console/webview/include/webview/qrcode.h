#pragma once
// A QR code of a text (the field view's link) as a picture to show and to scan from a phone.
#include <QImage>
#include <QString>

namespace webview {

// Black modules on white with a quiet zone of four modules, each module `scale` pixels; a
// null image when the text does not fit in a QR code.
QImage QrCode(const QString& text, int scale = 4);

} // namespace webview
