// The server's window on the offscreen platform: its controls as a user finds them, Run and
// "Configure" from the buttons, the connections table, and where a closed window goes.
#include "serverfixture.h"

#include "mainform.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

namespace servertest {
namespace {

using testsupport::waitUntil;

class FormTest : public HomeFixture {
protected:
    template <class T> T* find(const char* name) {
        T* w = form_->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString cell(int row, int col) {
        const QTableWidgetItem* item = find<QTableWidget>("Connections")->item(row, col);
        return item ? item->text() : QString();
    }
    std::unique_ptr<server::TForm1> form_;
};

TEST_F(FormTest, ControlsCaptionsAndHints) {
    auto s = settingsFor(0x22, 1);
    s.maxConnections = "4";
    writeSettings(s);
    form_ = std::make_unique<server::TForm1>();
    EXPECT_EQ(form_->windowTitle(), "Azimark Server");

    auto* port = find<QComboBox>("Port");
    EXPECT_EQ(port->count(), 8);
    EXPECT_EQ(port->itemText(0), "COM1");
    EXPECT_EQ(port->itemText(7), "COM8");
    auto* df = find<QComboBox>("DFAddr");
    EXPECT_EQ(df->count(), 127);
    EXPECT_EQ(df->itemText(0), "01");
    EXPECT_EQ(df->itemText(126), "7F");
    EXPECT_EQ(df->currentText(), "22");
    EXPECT_EQ(df->toolTip(), "Select DF Address");
    auto* rx = find<QComboBox>("RXAddr");
    EXPECT_EQ(rx->count(), 129);
    EXPECT_EQ(rx->itemText(0), "Disable");
    EXPECT_EQ(rx->itemText(1), "AR 5000");
    EXPECT_EQ(rx->itemText(2), "01");
    EXPECT_EQ(rx->currentText(), "AR 5000");
    EXPECT_EQ(rx->toolTip(), "Select Receiver Address");
    EXPECT_EQ(find<QLineEdit>("iPort")->text(), QString::number(port_));
    EXPECT_EQ(find<QLineEdit>("iPort")->toolTip(), "Enter IP port to monitor");
    EXPECT_EQ(find<QLineEdit>("MaxConnections")->text(), "4");
    EXPECT_EQ(find<QLineEdit>("MaxConnections")->toolTip(), "Enter maximum number of connections");

    auto* run = find<QPushButton>("Run");
    EXPECT_EQ(run->text(), "Run");
    EXPECT_TRUE(run->isDefault());
    EXPECT_TRUE(run->isEnabled());
    EXPECT_EQ(run->toolTip(), "Press to start Server and open COM Port");
    auto* stop = find<QPushButton>("Stop");
    EXPECT_EQ(stop->text(), "Configure");
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(find<QPushButton>("Quit")->toolTip(), "Exit the program");

    auto* table = find<QTableWidget>("Connections");
    EXPECT_EQ(table->columnCount(), 3);
    EXPECT_EQ(table->rowCount(), 10);
    EXPECT_EQ(table->columnWidth(0), 40);
    EXPECT_EQ(table->columnWidth(1), 52);
    EXPECT_EQ(table->columnWidth(2), 100);
    EXPECT_EQ(cell(0, 0), "#");
    EXPECT_EQ(cell(0, 1), "Status");
    EXPECT_EQ(cell(0, 2), "IP Address");
    for (const char* label :
         {"Serial Port", "DF Address", "RX Address", "Internet Port", "Local IP Addr"}) {
        bool found = false;
        for (const QLabel* l : form_->findChildren<QLabel*>())
            found |= l->text() == label;
        EXPECT_TRUE(found) << label;
    }
    EXPECT_TRUE(find<QLabel>("Version")->text().startsWith("v"));
}

TEST_F(FormTest, RunConfigureTableAndTray) {
    SimLine line({unitSpec(6, "4.23", sim::ReceiverSpec::Kind::None)});
    ASSERT_TRUE(line.ok());
    pointCom1At(line.path());
    writeSettings(settingsFor(6, 0));
    form_ = std::make_unique<server::TForm1>();
    form_->show();

    // The user changes the connection limit, then presses Run.
    auto* max = find<QLineEdit>("MaxConnections");
    max->setText("3");
    find<QPushButton>("Run")->click();
    auto* stop = find<QPushButton>("Stop");
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_FALSE(find<QPushButton>("Run")->isEnabled());
    EXPECT_FALSE(max->isEnabled());
    EXPECT_FALSE(find<QComboBox>("Port")->isEnabled());
    EXPECT_FALSE(find<QLabel>("LocalIP")->text().isEmpty());
    EXPECT_EQ(settingsFile().readString("IP", "MAX"), "3");

    TcpClient c(port_);
    ASSERT_TRUE(waitUntil([&] { return cell(1, 1) == "Open"; }));
    EXPECT_EQ(cell(1, 0), "1");
    EXPECT_EQ(cell(1, 2), "127.0.0.1");

    // With a tray, closing the window hides it; the server goes on serving the client.
    form_->TrayAvailable = [] { return true; };
    form_->close();
    EXPECT_FALSE(form_->isVisible());
    EXPECT_TRUE(form_->TrayIcon().isVisible());
    EXPECT_TRUE(form_->Core().Serving());
    ASSERT_TRUE(c.send(Bytes{0xFE, 0xFE, 0x06, 0xE0, 0x03, 0xD6, 0xFD}));
    EXPECT_TRUE(c.waitFrame({0x06, 'H', '4', '7', '0', '0', 'B'}));
    form_->show();
    EXPECT_FALSE(form_->TrayIcon().isVisible());

    stop->click();
    EXPECT_EQ(cell(1, 1), "Closed");
    EXPECT_EQ(cell(1, 2), "");
    EXPECT_TRUE(find<QPushButton>("Run")->isEnabled());
    EXPECT_TRUE(max->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return c.closedByPeer(); }));
}

// The offscreen platform has no system tray, as stock GNOME has none: a closed window that hid
// could never be brought back. It is minimised instead, and the server keeps serving.
TEST_F(FormTest, WithoutATrayClosingMinimisesAndServingGoesOn) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    SimLine line({unitSpec(6, "4.23", sim::ReceiverSpec::Kind::None)});
    ASSERT_TRUE(line.ok());
    pointCom1At(line.path());
    writeSettings(settingsFor(6, 0));
    form_ = std::make_unique<server::TForm1>();
    form_->show();
    find<QPushButton>("Run")->click();
    ASSERT_TRUE(waitUntil([&] { return form_->Core().Confirmed(); }, 6000));
    TcpClient c(port_);
    ASSERT_TRUE(waitUntil([&] { return cell(1, 1) == "Open"; }));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        form_->close();
        EXPECT_TRUE(form_->isVisible());
        EXPECT_TRUE(form_->isMinimized());
        EXPECT_FALSE(form_->TrayIcon().isVisible());
        EXPECT_TRUE(form_->Core().Serving());
        c.clear();
        ASSERT_TRUE(c.send(kCheckHardware));
        EXPECT_TRUE(c.waitFrame({0x06, 'H', '4', '7', '0', '0', 'B'}));
        form_->RestoreClick();
        EXPECT_FALSE(form_->isMinimized());
        EXPECT_TRUE(form_->isVisible());
    }
}

// The handlers the tray icon's signals reach: a single click (all that many tray hosts send)
// or a double click brings the window back; the menu has Restore and Quit.
TEST_F(FormTest, TrayIconClicksAndMenu) {
    SimLine line({unitSpec(6, "4.23", sim::ReceiverSpec::Kind::None)});
    ASSERT_TRUE(line.ok());
    pointCom1At(line.path());
    writeSettings(settingsFor(6, 0));
    form_ = std::make_unique<server::TForm1>();
    form_->TrayAvailable = [] { return true; };
    form_->show();
    find<QPushButton>("Run")->click();
    ASSERT_TRUE(form_->Core().Serving());

    QMenu* menu = form_->TrayIcon().contextMenu();
    ASSERT_NE(menu, nullptr);
    QAction* restore = menu->findChild<QAction*>("TrayRestore");
    QAction* quit = menu->findChild<QAction*>("TrayQuit");
    ASSERT_NE(restore, nullptr);
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(restore->text(), "Restore");
    EXPECT_EQ(quit->text(), "Quit");
    EXPECT_TRUE(menu->actions().contains(restore));
    EXPECT_TRUE(menu->actions().contains(quit));

    const struct {
        QSystemTrayIcon::ActivationReason reason;
        bool restores;
    } cases[] = {
        {QSystemTrayIcon::Trigger, true},
        {QSystemTrayIcon::DoubleClick, true},
        // The menu opens; the window stays where it is.
        {QSystemTrayIcon::Context, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.reason);
        form_->close();
        ASSERT_FALSE(form_->isVisible());
        ASSERT_TRUE(form_->TrayIcon().isVisible());
        Q_EMIT form_->TrayIcon().activated(k.reason);
        EXPECT_EQ(form_->isVisible(), k.restores);
        EXPECT_EQ(form_->TrayIcon().isVisible(), !k.restores);
        if (!k.restores) {
            restore->trigger();
            EXPECT_TRUE(form_->isVisible());
            EXPECT_FALSE(form_->TrayIcon().isVisible());
        }
        EXPECT_TRUE(form_->Core().Serving());
    }

    // Quit from the menu of a hidden window stops serving and leaves nothing behind.
    form_->close();
    quit->trigger();
    EXPECT_FALSE(form_->Core().Serving());
    EXPECT_FALSE(form_->isVisible());
    EXPECT_FALSE(form_->TrayIcon().isVisible());
}

} // namespace
} // namespace servertest
