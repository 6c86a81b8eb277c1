#pragma once
// The site server's window: settings, Run / "Configure" / Quit, the connections table and the
// tray icon. Everything it does is TServerCore's; the window shows the core's state, passes
// its controls' events on, hides to the tray on close and comes back on a double click of
// the tray icon.
#include "server/servercore.h"

#include <QSystemTrayIcon>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace server {

class TForm1 : public QWidget {
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    TServerCore& Core() { return core_; }
    QSystemTrayIcon& TrayIcon() { return tray_; }

    // Handlers bound to the controls.
    void FormCreate();
    void FormActivate();
    void FormShow();
    void FormClose();
    void RunClick();
    void StopClick();
    void QuitClick();
    void RXAddrChange(int index);

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;

private:
    void ShowCoreState();
    void ShowFields();

    TServerCore core_;
    QComboBox* Port_ = nullptr;
    QComboBox* DFAddr_ = nullptr;
    QComboBox* RXAddr_ = nullptr;
    QLineEdit* iPort_ = nullptr;
    QLineEdit* MaxConnections_ = nullptr;
    QLabel* LocalIP_ = nullptr;
    QPushButton* Run_ = nullptr;
    QPushButton* Stop_ = nullptr;
    QPushButton* Quit_ = nullptr;
    QTableWidget* Connections_ = nullptr;
    QSystemTrayIcon tray_;
    bool quitting_ = false;
    bool filling_ = false;
};

} // namespace server
