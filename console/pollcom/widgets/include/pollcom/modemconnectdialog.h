#pragma once
// The modem connection dialog TModemConnect on screen: the status line, "Connect" (which
// becomes the final "OK") and "Cancel", shown as the dial-up core says. The core's calls block
// the main thread while a site is called, so the dialog repaints at every status change.
#include "pollcom/modconnect.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace pollcom {

class TModemConnectDialog : public QDialog {
    Q_OBJECT
public:
    TModemConnectDialog(TModemConnect& core, QWidget* parent = nullptr);
    ~TModemConnectDialog() override;

    QLabel* Status;
    QPushButton* ConnectBtn;
    QPushButton* CancelBtn;

public slots:
    void ConnectBtnClick();
    void CancelBtnClick();

protected:
    void reject() override; // Escape does nothing: only the buttons close the dialog

private:
    void Refresh();
    TModemConnect& core_;
};

// The dialog shown modally over `parent`, for ConnectModems.
void ShowModemConnectDialog(TModemConnect& core, QWidget* parent);

} // namespace pollcom
