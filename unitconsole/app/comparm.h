#pragma once
// TComParm, "Communication Parameters": how the unit console reaches its DF
// unit. Shown at every (re)connection; its choices persist in the settings
// file (unitconsole/settings.h) and are put into the serial component when
// it closes.
#include "unitconsole/commandpath.h"
#include "unitconsole/radiogroup.h"
#include "unitconsole/settings.h"

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace controls {
class TIntEdit;
}
namespace transport {
class TZComm;
}

namespace unitconsole {

class TComParm : public QDialog {
    Q_OBJECT
public:
    explicit TComParm(std::string settingsPath, QWidget* parent = nullptr);

    // Fills the dialog from the settings file and remembers the serial
    // component; every run starts at 2400 baud, 8 data bits, no parity, 1
    // stop bit.
    void LoadSettings(transport::TZComm* comm);
    // The chosen port and line settings into the serial component.
    void ApplyLineSettings();
    std::string IPAddressText() const;
    std::string IPPortText() const;

    // What the console takes from the dialog.
    Protocol ChosenProtocol() const;
    LinkKind ChosenLink() const;
    int DFAddressValue() const;
    int RXAddressValue() const;
    int Connector() const; // 0 J1, 1 J2, 2 J4
    // The DF address after the unit took a new one.
    void SetDFAddressValue(int address);
    // Line settings chosen by the DF page's port-parameter follow-up.
    void SetBaudPosition(int pos);
    void SetDataBitsPosition(int pos); // 0 "7", 1 "8"
    void SetParityPosition(int pos);   // 0 "None", 1 "Odd", 2 "Even"
    void SetStopBitsPosition(int pos); // 0 "1", 1 "2"
    const std::vector<std::string>& PortDevices() const { return ports_; }
    const std::string& SettingsPath() const { return settingsPath_; }

    QComboBox* PCPort;
    QComboBox* DFPort;
    QComboBox* DFAddress;
    QComboBox* RXAddress;
    QComboBox* BaudRate;
    QComboBox* DataBits;
    QComboBox* Parity;
    QComboBox* StopBits;
    TRadioGroup* ProtocolGroup; // objectName "Protocol"
    TRadioGroup* Connection;
    QGroupBox* PortParms;
    controls::TIntEdit* Addr[4];
    controls::TIntEdit* IPPort;
    QPushButton* Button1;

public slots:
    void FormCreate();
    void FormClose();
    void DFPortChange();
    void ConnectionClick();
    void DFAddressChange();
    void RXAddressChange();

protected:
    void done(int result) override;

private:
    void resetLine();
    QuorinSettings current() const;

    std::string settingsPath_;
    transport::TZComm* comm_ = nullptr;
    std::vector<std::string> ports_;
    QList<QWidget*> serialWidgets_;
    QLabel* labels_[4] = {};
};

} // namespace unitconsole
