#pragma once
// The "Field View" page of the options dialog: the switch, port, listening address and the
// optional allow-list of the browser view, and the page's link (with its token) to copy or to
// scan as a QR code. The window adds it to the dialog (TAzimarkForm::Options1Click) and takes
// its settings on "Ok".
#include "webview/settings.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace controls {
class TNumEdit;
}

namespace azoptforms {

class TFieldViewPage : public QWidget {
    Q_OBJECT
public:
    explicit TFieldViewPage(QWidget* parent = nullptr);

    void Load(const webview::TFieldViewSettings& settings);
    // The controls' values (the token as loaded; the port pulled into 1..65535).
    webview::TFieldViewSettings Settings() const;

    // Copies the link to the clipboard.
    void FieldViewCopyClick();

    QCheckBox* FieldViewEnable = nullptr;
    controls::TNumEdit* FieldViewPort = nullptr;
    QLineEdit* FieldViewAddress = nullptr;
    QLineEdit* FieldViewAllow = nullptr;
    QLineEdit* FieldViewLink = nullptr;
    QPushButton* FieldViewCopy = nullptr;
    QLabel* FieldViewQr = nullptr;

private:
    void ShowLink();

    webview::TFieldViewSettings settings_;
};

} // namespace azoptforms
