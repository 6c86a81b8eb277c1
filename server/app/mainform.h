#pragma once
// The site server's window: settings, Run / "Configure" / Quit, the connections table and the
// tray icon. Everything it does is TServerCore's; the window shows the core's state and passes
// its controls' events on.
//
// Closing the window never stops the server. Where the desktop has a system tray the window
// hides and the tray icon appears; a click or double click on the icon, or "Restore" in its
// menu, brings the window back, and "Quit" in the menu quits as the button does. A desktop
// without a tray (stock GNOME has none) could never give a hidden window back, so there the
// window is minimised instead and stays in the task list and the window switcher.
#include "server/servercore.h"

#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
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
    // Handlers bound to the tray icon: its activation and the commands of its menu (Quit is
    // QuitClick).
    void TrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void RestoreClick();

    // Whether the desktop shows tray icons, asked at each close (a tray can come and go with
    // the panel that holds it). Tests that need a tray replace it.
    std::function<bool()> TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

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
    QMenu* trayMenu_ = nullptr;
    bool quitting_ = false;
    bool filling_ = false;
};

} // namespace server
